/*
 * Chooses what the update screen shows and carries out its "Try again". UpdateScreenLogic turns a
 * status into a view, a message, a label and a bar value without changing anything.
 * UpdateScreenActions clears the status, searches again and starts an attempt with the port that
 * retryPortFor picks. That attempt is not awaited; the screen learns of it through the update
 * status.
 */
#include "providers/update_screen_logic.h"

#include "errors/errors.h"
#include "providers/devices_provider.h"
#include "providers/update_provider.h"
#include "state/qml_singleton.h"

#include <algorithm>
#include <cmath>

UpdateScreenLogic::UpdateScreenLogic(ErrorMessage fallback)
    : m_fallback(std::move(fallback))
{
}

UpdateScreenLogic *UpdateScreenLogic::create(QQmlEngine *, QJSEngine *engine)
{
    return state::singletonFor(updateScreenLogicProvider, engine);
}

UpdateScreenLogic::StageView UpdateScreenLogic::stageViewFor(const UpdateStatus *status)
{
    // This comes before the stage is looked at: an error wins over any stage, and stage() is
    // dereferenced below only because it was checked here.
    if (!status || status->isError() || !status->stage())
        return Failed;
    const QString &stageText = *status->stage();
    if (stageText == stage::preparingUpdate)
        return Preparing;
    if (stageText == stage::updateWorking)
        return Working;
    if (stageText == stage::updateComplete)
        return Complete;
    // A stage text not compared above is shown as a failure, so a new stage needs its own branch
    // here.
    return Failed;
}

ErrorMessage UpdateScreenLogic::messageFor(const UpdateStatus *status) const
{
    if (status && status->isError()) {
        if (const ErrorMessage *entry = errorContentFor(status->error().type()))
            return *entry;
    }
    // Reached not only by errors whose kind has no entry, but also by a null status and by one
    // without an error, which the Failed view can show for an unknown stage.
    if (const ErrorMessage *entry = errorContentFor(ErrorType::unknown))
        return *entry;
    return m_fallback;
}

QString UpdateScreenLogic::progressLabelFor(double progress)
{
    // Cut and not rounded, so "100%" does not appear before the end: 0.999 gives "99%". Binary
    // fractions show through as well: 0.29 times 100 is just below 29 and gives "28%".
    const double percent = std::trunc(progress * 100.0);
    // Truncation leaves -0 for small negative fractions; the label shows 0.
    return QString::number(percent == 0.0 ? 0.0 : percent, 'f', 0) + QLatin1Char('%');
}

double UpdateScreenLogic::barValueFor(double progress)
{
    // NaN compares false with everything, so clamp would hand it back unchanged. Infinities need
    // no such check: clamp holds them to 0 and 1.
    if (std::isnan(progress))
        return 0.0;
    return std::clamp(progress, 0.0, 1.0);
}

SerialPortPtr UpdateScreenLogic::retryPortFor(const QString &answer, const SerialPortPtr &selected,
                                              const QList<SerialPortPtr> &devices)
{
    // Checked first, so that a port selected earlier is not used once the search has found the
    // device in its boot loader.
    if (answer == QLatin1String("bootloader"))
        return nullptr;
    if (selected)
        return selected;
    return devices.isEmpty() ? nullptr : devices.constFirst();
}

UpdateScreenActions::UpdateScreenActions(std::shared_ptr<UpdateNotifier> updates,
                                         std::shared_ptr<devices_provider::AvailableDevicesNotifier> devices)
    : m_updates(std::move(updates))
    , m_devices(std::move(devices))
{
}

UpdateScreenActions *UpdateScreenActions::create(QQmlEngine *, QJSEngine *engine)
{
    return state::singletonFor(updateScreenActionsProvider, engine);
}

// The task starts running at once, not when awaited, so the status is already cleared when this
// returns. Dropping the task does not stop it.
void UpdateScreenActions::tryAgain(const SerialPortRef &port)
{
    (void)retry(port.port()); // not awaited: its outcome arrives as new statuses
}

// The port is taken by value so that the coroutine's frame owns it: a reference could dangle after
// the co_await, when the caller has long returned.
QCoro::Task<> UpdateScreenActions::retry(SerialPortPtr port)
{
    // Kept in the frame: the holders outlive any view, this object need not.
    const std::shared_ptr<UpdateNotifier> updates = m_updates;
    const std::shared_ptr<devices_provider::AvailableDevicesNotifier> devices = m_devices;
    // Done before the search, so that the old error does not stay on the screen while the search
    // runs.
    updates->resetErrors();
    // This value stands when the search throws. It is not "bootloader", so retryPortFor then takes
    // the selected port, or else the first one in the list.
    QString answer = QStringLiteral("prepare");
    try {
        answer = co_await devices->findZarvoDevices();
    } catch (...) {
        // The search has reported its failure. Stopping here would leave the screen on
        // "Preparing update..." with no way out; the attempt reports its own outcome instead.
    }
    (void)updates->updateZarvoDevice(UpdateScreenLogic::retryPortFor(answer, port, devices->state()));
}

ErrorMessage fallbackErrorMessage()
{
    return ErrorMessage(QStringLiteral("Unable to update"),
                        QStringLiteral("The update could not be carried out on this system."),
                        {QStringLiteral("Your Zarvo or this computer may not be in a state to update right now."),
                         QStringLiteral("Unplug your Zarvo, plug it back in and press \"Try again\"."),
                         QStringLiteral("If this keeps happening, use a computer running Windows, macOS or Linux.")});
}

const state::Provider<UpdateScreenLogic> updateScreenLogicProvider{
    "updateScreenLogicProvider", [](state::Scope &) { return std::make_shared<UpdateScreenLogic>(fallbackErrorMessage()); }};

const state::Provider<UpdateScreenActions> updateScreenActionsProvider{
    "updateScreenActionsProvider", [](state::Scope &scope) {
        // Takes the scope's shared holders and not new ones, so the cleared status and the new
        // list reach those who watch them.
        return std::make_shared<UpdateScreenActions>(scope.shared(updateProvider), scope.shared(devicesProvider));
    }};
