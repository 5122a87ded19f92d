#include "ui/device_screen_actions.h"

#include "ui/device_list_logic.h"
#include "ui/qml_singleton.h"

#include "engine/devices_provider.h"
#include "engine/driver_downloaded_provider.h"
#include "engine/selected_device_provider.h"
#include "engine/update_provider.h"
#include "errors/errors.h"
#include "platform/host_system.h"
#include "state/console.h"

#include <QPointer>
#include <QTimer>

DeviceScreenActions::Services DeviceScreenActions::servicesOf(state::Scope &scope)
{
    return Services{scope.shared(devicesProvider),
                    scope.shared(driverDownloadedProvider),
                    scope.shared(updateProvider),
                    scope.shared(hostSystemProvider),
                    scope.shared(state::consoleProvider),
                    [&scope]() -> SelectedDeviceNotifier & { return scope.read(selectedDeviceProvider); }};
}

DeviceScreenActions::DeviceScreenActions(Services services)
    : m_services(std::move(services))
{
}

DeviceScreenActions *DeviceScreenActions::create(QQmlEngine *, QJSEngine *engine)
{
    return ui::singletonFor(deviceScreenActionsProvider, engine);
}

ErrorMessageRef DeviceScreenActions::driverMessage() const
{
    const ErrorMessage *entry = errorContentFor(ErrorType::noDriver);
    return entry ? ErrorMessageRef(*entry) : ErrorMessageRef();
}

void DeviceScreenActions::deviceListShown()
{
    if (std::exchange(m_firstSearchScheduled, true))
        return;
    // Its answer is not needed here: the new list arrives through the holder. A failure has been
    // reported by the search.
    QTimer::singleShot(0, this, [this] { (void)m_services.devices->findZarvoDevices(); });
}

void DeviceScreenActions::selectDevice(const SerialPortRef &port)
{
    if (device_list::tapOpensDriverPrompt(m_services.host->operatingSystem(), m_services.driverDownloaded->state())) {
        emit driverDownloadPromptRequested();
        return;
    }
    // Read afresh from the port for every dialog.
    emit confirmationRequested(port, device_list::confirmationLinesFor(port.port().get()));
}

void DeviceScreenActions::driverDownloadPressed()
{
    emit dialogCloseRequested();
    emit driverCheckPromptRequested();
}

void DeviceScreenActions::driverInstalledPressed()
{
    m_services.driverDownloaded->setDriverDownloaded();
    emit dialogCloseRequested();
}

void DeviceScreenActions::cancelUpdate()
{
    m_services.console->line(QStringLiteral("Cancel update"));
    emit dialogCloseRequested();
}

void DeviceScreenActions::closeDialog()
{
    emit dialogCloseRequested();
}

void DeviceScreenActions::confirmUpdate(const SerialPortRef &port)
{
    // A second "Yes, update!" (a quick double tap) while the first one's attempt runs pushes no
    // second screen and starts nothing.
    if (m_services.updates->isUpdating())
        return;
    emit dialogCloseRequested();
    emit updateScreenRequested();
    m_services.selection().setState(port.port());
    // Where the search found it on USB, so that its own boot loader is awaited there.
    const FoundDevice *found = m_services.devices->found().find(port.port());
    (void)m_services.updates->update(found ? found->target() : UpdateTarget{port.port(), QString()}); // the screen follows its statuses
}

void DeviceScreenActions::updateFromBootLoader()
{
    if (m_services.updates->isUpdating())
        return;
    emit dialogCloseRequested();
    emit updateScreenRequested();
    m_services.console->line(QStringLiteral("Starting update from boot loader mode!"));
    // The boot loader that the search offered, where it was found; the restart request is skipped.
    const QStringList paths = m_services.devices->found().bootloaderPaths();
    (void)m_services.updates->update(UpdateTarget{nullptr, paths.size() == 1 ? paths.constFirst() : QString()});
}

void DeviceScreenActions::refresh()
{
    (void)searchAndOfferBootLoaderUpdate(); // the label fades on, whatever the search takes
}

QCoro::Task<> DeviceScreenActions::searchAndOfferBootLoaderUpdate()
{
    QPointer<DeviceScreenActions> self(this);
    const std::shared_ptr<AvailableDevicesNotifier> devices = m_services.devices;
    // A search that fails has reported it and never answers, so no dialog follows it.
    const SearchAnswer answer = co_await devices->findZarvoDevices();
    if (!self || answer != SearchAnswer::bootloader)
        co_return;
    // Which of several is the Zarvo nobody can tell: the wrong one would receive its firmware.
    if (devices->found().inBootloaders.size() > 1)
        emit self->severalBootLoadersDialogRequested();
    else
        emit self->bootLoaderDialogRequested();
}

void DeviceScreenActions::goHome()
{
    m_services.updates->resetErrors();
    (void)m_services.devices->findZarvoDevices(); // refreshes the list this screen shows
    emit homeRequested();
}

const state::Provider<DeviceScreenActions> deviceScreenActionsProvider{
    "deviceScreenActionsProvider", [](state::Scope &scope) {
        return std::make_shared<DeviceScreenActions>(DeviceScreenActions::servicesOf(scope));
    }};
