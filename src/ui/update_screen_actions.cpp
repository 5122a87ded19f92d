#include "ui/update_screen_actions.h"

#include "ui/qml_singleton.h"

#include "engine/details_report.h"
#include "engine/update_provider.h"

#include <QClipboard>
#include <QGuiApplication>

UpdateScreenActions::UpdateScreenActions(state::Scope &scope, std::shared_ptr<UpdateNotifier> updates,
                                         std::shared_ptr<AvailableDevicesNotifier> devices)
    : m_scope(scope)
    , m_updates(std::move(updates))
    , m_devices(std::move(devices))
{
}

UpdateScreenActions *UpdateScreenActions::create(QQmlEngine *, QJSEngine *engine)
{
    return ui::singletonFor(updateScreenActionsProvider, engine);
}

SerialPortPtr UpdateScreenActions::retryPortFor(SearchAnswer answer, const SerialPortPtr &selected,
                                                const QList<SerialPortPtr> &devices)
{
    if (answer == SearchAnswer::bootloader)
        return nullptr;
    if (selected)
        return selected;
    return devices.isEmpty() ? nullptr : devices.constFirst();
}

void UpdateScreenActions::tryAgain(const SerialPortRef &port)
{
    // A tap that comes while an attempt runs (a quick second tap) starts nothing.
    if (m_updates->isUpdating())
        return;
    (void)retry(port.port()); // not awaited: its outcome arrives as new statuses
}

QCoro::Task<> UpdateScreenActions::retry(SerialPortPtr port)
{
    // Kept in the frame: the holders outlive any view, this object need not.
    const std::shared_ptr<UpdateNotifier> updates = m_updates;
    const std::shared_ptr<AvailableDevicesNotifier> devices = m_devices;
    updates->resetErrors();
    SearchAnswer answer = SearchAnswer::prepare;
    bool searched = false;
    try {
        answer = co_await devices->findZarvoDevices();
        searched = true;
    } catch (...) {
        // The search has reported its failure. Stopping here would leave the screen on
        // "Preparing update..." with no way out; the attempt reports its own outcome instead.
    }
    // A Zarvo that is gone is not opened again: the person is told that none is there.
    if (searched && answer == SearchAnswer::prepare && devices->state().isEmpty() && !updates->isUpdating()) {
        updates->reportNoDevice();
        co_return;
    }
    const SerialPortPtr retried = retryPortFor(answer, port, devices->state());
    const FoundDevice *found = devices->found().find(retried);
    (void)updates->update(found ? found->target() : UpdateTarget{retried, QString()});
}

void UpdateScreenActions::goBack()
{
    emit screenCloseRequested();
}

void UpdateScreenActions::copyDetails(const SerialPortRef &port)
{
    QGuiApplication::clipboard()->setText(detailsReport(currentDetails(m_scope, port.port().get())));
}

const state::Provider<UpdateScreenActions> updateScreenActionsProvider{
    "updateScreenActionsProvider", [](state::Scope &scope) {
        return std::make_shared<UpdateScreenActions>(scope, scope.shared(updateProvider), scope.shared(devicesProvider));
    }};
