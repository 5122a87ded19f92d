#include "ui/window_actions.h"

#include "ui/qml_singleton.h"

#include "engine/update_provider.h"

#include <QPointer>

namespace {

// What the close question says of the Zarvo: while the firmware is downloaded it has not been
// touched; from the restart request on, a stop leaves it waiting in its boot loader.
QString closeQuestionText(const UpdateStatus &status)
{
    // The restart request is made in the same step that leaves this stage: the text is never stale.
    if (status.stage() == stage::preparingUpdate)
        return QStringLiteral("Closing now stops the update. Your Zarvo has not been touched yet.");
    return QStringLiteral("Closing now stops the update. Your Zarvo will wait in its boot loader, and the next "
                          "update will finish the job.");
}

} // namespace

WindowActions::WindowActions(std::shared_ptr<UpdateNotifier> updates)
    : m_updates(std::move(updates))
    , m_closeQuestion(closeQuestionText(*m_updates->state()))
{
    connect(m_updates.get(), &UpdateNotifier::stateChanged, this, [this] {
        QString text = closeQuestionText(*m_updates->state());
        if (text != m_closeQuestion) {
            m_closeQuestion = std::move(text);
            emit closeQuestionChanged();
        }
    });
}

WindowActions *WindowActions::create(QQmlEngine *, QJSEngine *engine)
{
    return ui::singletonFor(windowActionsProvider, engine);
}

bool WindowActions::mayClose()
{
    UpdateNotifier &updates = *m_updates;
    if (m_stopped || !updates.isUpdating())
        return true;
    if (!m_stopping) {
        // An attempt that ends while the question is open answers it: there is nothing left to stop.
        if (!std::exchange(m_watching, true)) {
            connect(&updates, &UpdateNotifier::updatingChanged, this, [this, &updates] {
                if (!updates.isUpdating())
                    emit closeConfirmationDismissed();
            });
        }
        emit closeConfirmationRequested();
    }
    return false;
}

void WindowActions::keepUpdating()
{
    emit dialogCloseRequested();
}

void WindowActions::stopAndClose()
{
    emit dialogCloseRequested();
    stop();
}

void WindowActions::stopSignalReceived()
{
    emit closeConfirmationDismissed();
    if (!m_updates->isUpdating()) {
        m_stopped = true;
        emit quitRequested();
        return;
    }
    stop();
}

void WindowActions::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    (void)stopThenQuit();
}

QCoro::Task<> WindowActions::stopThenQuit()
{
    QPointer<WindowActions> self(this);
    const std::shared_ptr<UpdateNotifier> updates = m_updates;
    co_await updates->stop();
    if (!self)
        co_return;
    m_stopped = true;
    emit quitRequested();
}

const state::Provider<WindowActions> windowActionsProvider{
    "windowActionsProvider",
    [](state::Scope &scope) { return std::make_shared<WindowActions>(scope.shared(updateProvider)); }};
