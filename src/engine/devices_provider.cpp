#include "engine/devices_provider.h"

#include "device/usb_library.h"
#include "platform/cancellation.h"
#include "state/console.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>

Q_LOGGING_CATEGORY(devicesLog, "zarvo.devices")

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

QCoro::Task<SearchAnswer> AvailableDevicesNotifier::findZarvoDevices(std::shared_ptr<const Cancellation> stop)
{
    QPointer<AvailableDevicesNotifier> self(this);
    const auto finished = qScopeGuard([self] {
        if (self)
            emit self->searchFinished();
    });
    co_return co_await search(stop); // runs up to its first suspension before this returns
}

QCoro::Task<SearchAnswer> AvailableDevicesNotifier::search(std::shared_ptr<const Cancellation> stop)
{
    try {
        // Up to the first suspension; after it `this` is touched only through `self`, the holder
        // may be gone.
        const QPointer<AvailableDevicesNotifier> self(this);
        const quint64 generation = ++m_searchesStarted;
        DeviceSearch devices(m_scope.shared(serialLibraryProvider), m_scope.shared(usbLibraryProvider));
        FoundDevices found;
        found.onSerialPorts = devices.serialPorts();
        QList<SerialPortPtr> ports;
        for (const FoundDevice &device : found.onSerialPorts)
            ports.append(device.port);
        const bool anyZarvo = !ports.isEmpty();
        publish(std::move(ports));
        const std::shared_ptr<state::Console> console = m_scope.shared(state::consoleProvider);

        // Also when a Zarvo is on a serial port: the update needs to know where it sits on USB.
        co_await devices.lookOnUsb(found, stop);
        if (!found.usbProblem.isEmpty())
            qCWarning(devicesLog).noquote() << found.usbProblem;
        const bool anyBootloader = !found.inBootloaders.isEmpty();
        // Two searches may overlap: a search's findings are kept unless a search started after
        // it has ended already, so that what stays is the latest, as for the list.
        if (self && generation > self->m_foundBy) {
            self->m_found = std::move(found);
            self->m_foundBy = generation;
        }
        if (anyZarvo)
            co_return SearchAnswer::prepare;
        if (anyBootloader) {
            console->line(QStringLiteral("Zarvo has been detected to be in BOOTLOADER MODE!"));
            co_return SearchAnswer::bootloader;
        }
        co_return SearchAnswer::prepare;
    } catch (const SerialPortError &error) {
        qCWarning(devicesLog).noquote()
            << QStringLiteral("Device search failed: %1 (error code %2)").arg(error.message()).arg(error.code());
        throw;
    } catch (const Stopped &) {
        throw;
    } catch (const std::exception &error) {
        qCWarning(devicesLog).noquote() << QStringLiteral("Device search failed: %1").arg(QString::fromUtf8(error.what()));
        throw;
    }
}

const state::Provider<AvailableDevicesNotifier> devicesProvider{
    "devicesProvider", [](state::Scope &scope) { return std::make_shared<AvailableDevicesNotifier>(scope); }};
