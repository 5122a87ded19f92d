// zarvo-cli as it is, for the tests that start the program itself: the same `run`, over a scope
// in which only the devices are faked and the network is aimed at the tests' HTTPS server.
// Everything else is real: the arguments, the standard streams, the signals, the downloader, the
// process runner, the waits and the temporary directory.
//
// Read here only, never by zarvo-cli:
//   ZARVO_TESTBED_DEVICE  "serial" (a Zarvo on /dev/ttyACM0, serial ZV0001, at USB path 1-2,
//                         that restarts there into its boot loader; the default), "bootloader"
//                         (one waits in its boot loader, at 1-1), "bootloaders:N" (N wait, at
//                         1-1 ... 1-N) or "none"
//   ZARVO_TESTBED_SERVER  the test server's address, "https://127.0.0.1:PORT"
//   ZARVO_TESTBED_CA      the file holding the test server's CA certificate (PEM)
#include "cli/run.h"
#include "platform/network.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"
#include "support/fake_zarvo.h"

#include <QCoreApplication>
#include <QSslCertificate>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    state::Scope scope;

    const QString device = qEnvironmentVariable("ZARVO_TESTBED_DEVICE", QStringLiteral("serial"));
    const std::shared_ptr<FakeSerialLibrary> serial = FakeSerialLibrary::installIn(scope);
    const std::shared_ptr<FakeUsbLibrary> usb = FakeUsbLibrary::installIn(scope);
    if (device == QLatin1String("serial")) {
        fake_zarvo::plugIn(*serial, *usb);
        serial->setPorts({fake_zarvo::port("/dev/ttyACM0", "ZV0001")});
    } else if (device == QLatin1String("bootloader")) {
        usb->setDevices({FakeUsbLibrary::bootloader()});
    } else if (device.startsWith(QLatin1String("bootloaders:"))) {
        std::vector<FakeUsbLibrary::Device> bootloaders;
        for (int port = 1; port <= device.section(QLatin1Char(':'), 1).toInt(); ++port) {
            FakeUsbLibrary::Device bootloader = FakeUsbLibrary::bootloader(uint8_t(10 + port));
            bootloader.ports = {uint8_t(port)};
            bootloaders.push_back(bootloader);
        }
        usb->setDevices(bootloaders);
    } else if (device != QLatin1String("none")) {
        std::fprintf(stderr, "zarvo-cli-testbed: unknown ZARVO_TESTBED_DEVICE\n");
        return 70;
    }

    // Never the maker's server: without a test server there is nothing to run against.
    const QString server = qEnvironmentVariable("ZARVO_TESTBED_SERVER");
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(qEnvironmentVariable("ZARVO_TESTBED_CA"));
    if (server.isEmpty() || ca.isEmpty()) {
        std::fprintf(stderr, "zarvo-cli-testbed: set ZARVO_TESTBED_SERVER and ZARVO_TESTBED_CA\n");
        return 70;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(ca);
    scope.overrideWithValue(networkProvider, std::make_shared<Network>(QUrl(server), tls));

    return cli::run(scope, QCoreApplication::arguments());
}
