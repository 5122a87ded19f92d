// zarvo-cli as it is, for the tests that start the program itself: the same `run`, over a scope
// in which only the devices are faked and the network is aimed at the tests' HTTPS server.
// Everything else is real: the arguments, the standard streams, the signals, the downloader, the
// process runner, the waits and the temporary directory.
//
// Read here only, never by zarvo-cli:
//   ZARVO_TESTBED_DEVICE  "serial" (a Zarvo on /dev/ttyACM0, serial ZV0001, at USB path 1-2,
//                         that restarts there into its boot loader; the default), "serial-unplaced"
//                         (the same Zarvo, but its port has no USB location, and a board waits in
//                         its boot loader at 1-1), "bootloader"
//                         (one waits in its boot loader, at 1-1), "bootloaders:N" (N wait, at
//                         1-1 ... 1-N), "file:PATH" (what PATH lists, read again every 200 ms:
//                         a line "zarvo PORT SERIAL USBPORT" for a Zarvo on PORT at 1-USBPORT that
//                         restarts there into its boot loader, "bootloader USBPORT" for one
//                         waiting in it; a line taken away unplugs it) or "none"
//   ZARVO_TESTBED_SERVER  the test server's address, "https://127.0.0.1:PORT"
//   ZARVO_TESTBED_CA      the file holding the test server's CA certificate (PEM)
//   ZARVO_TESTBED_LOCKS   the folder of the locks between updaters (default: one of this
//                         process's own, so that programs that tests run at once stay apart)
#include "cli/run.h"
#include "platform/command_line.h"
#include "platform/device_locks.h"
#include "platform/network.h"
#include "support/fake_serial_library.h"
#include "support/fake_usb_library.h"
#include "support/fake_zarvo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

// Devices plugged in and out by editing a file, for a session over the station.
class DeviceFile
{
public:
    DeviceFile(QString path, FakeSerialLibrary &serial, FakeUsbLibrary &usb)
        : m_path(std::move(path))
        , m_serial(serial)
        , m_usb(usb)
    {
        m_serial.onSetConfig([this](const QString &port, const FakeSerialLibrary::Settings &settings) {
            if (settings.baudrate != 1200)
                return;
            for (const QStringList &line : m_lines) {
                if (line.value(0) == QLatin1String("zarvo") && line.value(1) == port)
                    m_restarted.insert(line.value(3).toInt());
            }
            apply();
        });
        QObject::connect(&m_timer, &QTimer::timeout, [this] { read(); });
        m_timer.start(200);
        read();
    }

private:
    void read()
    {
        QFile file(m_path);
        QList<QStringList> lines;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QStringList words = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (!words.isEmpty())
                    lines.append(words);
            }
        }
        if (lines == m_lines)
            return;
        // A Zarvo unplugged comes back running its firmware.
        QSet<int> plugged;
        for (const QStringList &line : lines)
            plugged.insert(line.value(0) == QLatin1String("zarvo") ? line.value(3).toInt() : -1);
        m_restarted.intersect(plugged);
        m_lines = lines;
        apply();
    }

    void apply()
    {
        std::vector<FakeSerialLibrary::Port> ports;
        std::vector<FakeUsbLibrary::Device> devices;
        for (const QStringList &line : m_lines) {
            const bool zarvo = line.value(0) == QLatin1String("zarvo");
            const int usbPort = (zarvo ? line.value(3) : line.value(1)).toInt();
            const auto address = uint8_t(10 + usbPort);
            if (zarvo) {
                FakeSerialLibrary::Port port = FakeSerialLibrary::zarvo(line.value(1).toUtf8(), line.value(2).toUtf8());
                port.usbBusAddress = std::pair{1, int(address)};
                ports.push_back(port);
            }
            FakeUsbLibrary::Device device = !zarvo || m_restarted.contains(usbPort)
                                                ? FakeUsbLibrary::bootloader(uint8_t(address + 50))
                                                : FakeUsbLibrary::Device{address, 0x16D0, 0x0CC4};
            device.ports = {uint8_t(usbPort)};
            devices.push_back(device);
        }
        m_serial.setPorts(ports);
        m_usb.setDevices(devices);
    }

    QString m_path;
    FakeSerialLibrary &m_serial;
    FakeUsbLibrary &m_usb;
    QTimer m_timer;
    QList<QStringList> m_lines;
    QSet<int> m_restarted; // the USB ports whose Zarvo has restarted into its boot loader
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    state::Scope scope;

    QString locks = qEnvironmentVariable("ZARVO_TESTBED_LOCKS");
    std::optional<QTemporaryDir> ownLocks;
    if (locks.isEmpty()) {
        // Not named after the program: the tests look for the firmware's folder by "zarvo-*".
        ownLocks.emplace(QDir::temp().filePath(QStringLiteral("updater-locks-XXXXXX")));
        locks = ownLocks->path();
    }
    scope.overrideWithValue<DeviceLocks>(deviceLocksProvider, std::make_shared<SystemDeviceLocks>(locks));

    const QString device = qEnvironmentVariable("ZARVO_TESTBED_DEVICE", QStringLiteral("serial"));
    const std::shared_ptr<FakeSerialLibrary> serial = FakeSerialLibrary::installIn(scope);
    const std::shared_ptr<FakeUsbLibrary> usb = FakeUsbLibrary::installIn(scope);
    std::unique_ptr<DeviceFile> deviceFile;
    if (device == QLatin1String("serial")) {
        fake_zarvo::plugIn(*serial, *usb);
        serial->setPorts({fake_zarvo::port("/dev/ttyACM0", "ZV0001")});
    } else if (device == QLatin1String("serial-unplaced")) {
        // A Zarvo whose port the system cannot place on USB (no bus, no address), beside a board
        // that waits in its boot loader at 1-1; asked to restart, its own comes up at 1-2.
        serial->setPorts({FakeSerialLibrary::zarvo("/dev/ttyACM0", "ZV0001")});
        const FakeUsbLibrary::Device board = FakeUsbLibrary::bootloader(3);
        usb->setDevices({board, fake_zarvo::running()});
        serial->onSetConfig([usb, board](const QString &, const FakeSerialLibrary::Settings &settings) {
            if (settings.baudrate == 1200)
                usb->setDevices({board, fake_zarvo::bootloader()});
        });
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
    } else if (device.startsWith(QLatin1String("file:"))) {
        deviceFile = std::make_unique<DeviceFile>(device.mid(5), *serial, *usb);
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

    return cli::run(scope, commandLineArguments(argc, argv));
}
