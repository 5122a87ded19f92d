/*
 * Turns the current update status and the selected port into the values the update screen binds
 * to. follow() takes the shared holders from a scope and connects their change signals to
 * rebuild(), which derives every value anew through the static helpers. Members cache what was
 * last shown, and a signal goes out only when the new value differs from the cached one.
 */
#include "ui/update_screen_model.h"

#include "engine/details_report.h"
#include "engine/selected_device_provider.h"
#include "engine/update_provider.h"
#include "errors/errors.h"
#include "models/stage_heading.h"
#include "state/console.h"
#include "state/scope.h"

#include <QDir>
#include <QQmlEngine>

#include <algorithm>
#include <cstring>
#include <cmath>

namespace {

// Field-by-field equality that lets rebuild() skip messageChanged when a new failure would show
// the same text and link.
bool sameMessage(const ErrorMessage &a, const ErrorMessage &b)
{
    return a.title() == b.title() && a.subtitle() == b.subtitle() && a.instructions() == b.instructions()
        && a.link() == b.link();
}

} // namespace

// The message starts as the fallback, so a first failure that resolves to the same content emits
// no messageChanged.
UpdateScreenModel::UpdateScreenModel(QObject *parent)
    : QObject(parent)
    , m_message(fallbackErrorMessage())
{
}

UpdateScreenModel::~UpdateScreenModel() = default;

UpdateScreenModel::StageView UpdateScreenModel::stageViewFor(const UpdateStatus *status)
{
    // The error test comes before the stage text, so an error reported during a known stage still
    // gives Failed, as do a null status and one without a stage.
    if (!status || status->isError() || !status->stage())
        return Failed;
    const QString &stageText = *status->stage();
    if (stageText == stage::preparingUpdate)
        return Preparing;
    if (stageText == stage::updateWorking)
        return Working;
    if (stageText == stage::updateComplete)
        return Complete;
    return Failed;
}

ErrorMessage UpdateScreenModel::messageFor(const UpdateStatus *status, const ErrorMessage &fallback)
{
    if (status && status->isError()) {
        // The leading :: is needed: inside the class the bare name finds this two-argument member,
        // not the free function.
        if (std::optional<ErrorMessage> message = ::messageFor(status->error()))
            return *message;
    }
    if (const ErrorMessage *entry = errorContentFor(ErrorType::unknown))
        return *entry;
    return fallback;
}

QString UpdateScreenModel::progressLabelFor(double progress)
{
    // Cutting instead of rounding keeps 0.999 at "99%". The value is not clamped here: 1.2 reads
    // "120%" while the bar stops at 1.0.
    const double percent = std::trunc(progress * 100.0);
    // Truncation leaves -0 for small negative fractions; the label shows 0.
    return QString::number(percent == 0.0 ? 0.0 : percent, 'f', 0) + QLatin1Char('%');
}

double UpdateScreenModel::barValueFor(double progress)
{
    // std::clamp would hand a NaN back unchanged, and since NaN differs from itself the bar would
    // then count as changed.
    if (std::isnan(progress))
        return 0.0;
    return std::clamp(progress, 0.0, 1.0);
}

QString UpdateScreenModel::headingFor(StageView view)
{
    switch (view) {
    case Preparing:
        return stageHeading(stage::preparingUpdate).value_or(QString());
    case Working:
        return stageHeading(stage::updateWorking).value_or(QString());
    case Complete:
        return stageHeading(stage::updateComplete).value_or(QString());
    case Failed:
        break;
    }
    return QString();
}

void UpdateScreenModel::componentComplete()
{
    // The engine is looked up here because an object has none yet while its constructor runs.
    follow(*state::Scope::of(qmlEngine(this)));
}

void UpdateScreenModel::follow(state::Scope &scope)
{
    m_updates = scope.shared(updateProvider);
    m_selection = scope.shared(selectedDeviceProvider);
    m_console = scope.shared(state::consoleProvider);
    connect(m_updates.get(), &UpdateNotifier::stateChanged, this, &UpdateScreenModel::rebuild);
    connect(m_selection.get(), &SelectedDeviceNotifier::stateChanged, this, &UpdateScreenModel::rebuild);
    // The signals tell only of later changes, so the state already held is read once here.
    rebuild();
}

void UpdateScreenModel::rebuild()
{
    const UpdateStatus *status = m_updates->state().get();
    const StageView view = stageViewFor(status);

    const double progress = status->progress();
    // Compared as bits, so that a NaN progress does not count as a change every time.
    if (std::memcmp(&progress, &m_progress, sizeof progress) != 0) {
        m_progress = progress;
        if (const double bar = barValueFor(progress); bar != m_barValue) {
            m_barValue = bar;
            emit barValueChanged();
        }
        // The label moves less often than the bar: from 0.501 to 0.509 the bar advances but "50%"
        // stays.
        if (QString label = progressLabelFor(progress); label != m_progressLabel) {
            m_progressLabel = std::move(label);
            emit progressLabelChanged();
        }
    }

    // Outside the error view a new port selection leaves the port, message and cause at their last
    // values.
    if (view == Failed) {
        // The error view is rebuilt with the port selected now and the message of this status.
        if (const SerialPortPtr &selected = m_selection->state(); selected != m_port) {
            m_port = selected;
            emit portChanged();
        }
        if (ErrorMessage message = messageFor(status, fallbackErrorMessage()); !sameMessage(message, m_message)) {
            m_message = std::move(message);
            emit messageChanged();
        }
        // The home directory names its user: shown as "~", as the details report does.
        if (const QString cause = withHomeAsTilde(status->error().cause(), QDir::homePath()); cause != m_cause) {
            m_cause = cause;
            emit causeChanged();
        }
    }

    // Announced after the other properties, so a handler that switches views already reads the new
    // message, port and cause.
    if (view != m_stageView) {
        m_stageView = view;
        emit stageViewChanged();
    }
    // Every build of the preparing view writes its line, also one that changes nothing it shows.
    if (view == Preparing)
        m_console->line(QStringLiteral("Finished rendering prep screen"));
}
