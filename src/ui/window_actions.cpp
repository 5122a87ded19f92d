#include "ui/window_actions.h"

#include "ui/qml_singleton.h"

#include "engine/update_provider.h"

#include <QPointer>

WindowActions::WindowActions(std::shared_ptr<UpdateNotifier> updates)
    : m_updates(std::move(updates))
{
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
