#include "engine/devices_provider.h"

#include "device/usb_devices.h"
#include "state/console.h"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>

Q_LOGGING_CATEGORY(devicesLog, "zarvo.devices")

namespace {

// Lets the event loop handle other events between the USB steps.
QCoro::Task<> yieldToEventLoop()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

QString searchAnswerText(SearchAnswer answer)
{
    switch (answer) {
    case SearchAnswer::bootloader:
        return QStringLiteral("bootloader");
    case SearchAnswer::prepare:
        return QStringLiteral("prepare");
    }
    Q_UNREACHABLE();
}

AvailableDevicesNotifier::AvailableDevicesNotifier(state::Scope &scope)
    : m_scope(scope)
{
}

void AvailableDevicesNotifier::publish(QList<SerialPortPtr> ports)
{
    m_state.replace(std::move(ports), [this] { emit stateChanged(); });
}

QCoro::Task<SearchAnswer> AvailableDevicesNotifier::findZarvoDevices()
{
    QPointer<AvailableDevicesNotifier> self(this);
    const auto finished = qScopeGuard([self] {
        if (self)
            emit self->searchFinished();
    });
    co_return co_await search(); // runs up to its first suspension before this returns
}

QCoro::Task<SearchAnswer> AvailableDevicesNotifier::search()
{
    try {
        // Up to the first suspension; after it `this` is touched only through `self`, the holder
        // may be gone.
        const QPointer<AvailableDevicesNotifier> self(this);
        const std::shared_ptr<SerialLibrary> serial = m_scope.shared(serialLibraryProvider);
        QList<SerialPortPtr> found;
        for (const QString &name : listSerialPortNames(*serial)) {
            SerialPortPtr port = serialPortByName(serial, name);
            if (isZarvo(*port))
                found.append(std::move(port));
        }
        const bool anyZarvo = !found.isEmpty();
        m_bootloaderPaths.clear();
        m_usbProblem.clear();
        publish(std::move(found));
        if (anyZarvo)
            co_return SearchAnswer::prepare;

        const std::shared_ptr<state::Console> console = m_scope.shared(state::consoleProvider);
        const std::shared_ptr<UsbLibrary> usb = m_scope.shared(usbLibraryProvider);

        co_await yieldToEventLoop();
        const int initialised = usb->init();
        if (initialised != 0) {
            const QString problem = QStringLiteral("The USB library could not be started: %1")
                                        .arg(QString::fromLatin1(libusb_strerror(initialised)));
            qCWarning(devicesLog).noquote() << problem;
            if (self)
                self->m_usbProblem = problem;
        }
        co_await yieldToEventLoop();
        // Listing on a library that failed to start is undefined; no device is seen then.
        const QList<UsbDevice> devices = initialised == 0 ? listUsbDevices(*usb) : QList<UsbDevice>();
        co_await yieldToEventLoop();
        if (initialised == 0)
            usb->exit();

        QStringList paths;
        for (const UsbDevice &device : devices) {
            if (isBootloader(device))
                paths.append(device.path);
        }
        if (self)
            self->m_bootloaderPaths = paths;
        if (!paths.isEmpty()) {
            console->line(QStringLiteral("Zarvo has been detected to be in BOOTLOADER MODE!"));
            co_return SearchAnswer::bootloader;
        }
        co_return SearchAnswer::prepare;
    } catch (const SerialPortError &error) {
        qCWarning(devicesLog).noquote()
            << QStringLiteral("Device search failed: %1 (error code %2)").arg(error.message()).arg(error.code());
        throw;
    } catch (const std::exception &error) {
        qCWarning(devicesLog).noquote() << QStringLiteral("Device search failed: %1").arg(QString::fromUtf8(error.what()));
        throw;
    }
}

const state::Provider<AvailableDevicesNotifier> devicesProvider{
    "devicesProvider", [](state::Scope &scope) { return std::make_shared<AvailableDevicesNotifier>(scope); }};
