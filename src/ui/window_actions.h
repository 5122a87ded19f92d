#pragma once

#include "state/scope.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;
class UpdateNotifier;

// Closing the window: at once when no update runs; during one, only after the person has chosen
// to stop it. Stopping ends the utility (asked to end, then ended by force) and removes the
// firmware file before the program quits, so that nothing of the attempt outlives it. A stop
// signal (SIGTERM, a logout's SIGHUP, Ctrl-C) takes the same way without asking. The question goes
// by itself when the attempt ends while it is open: the window stays and shows the outcome.
class WindowActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString closeQuestion READ closeQuestion NOTIFY closeQuestionChanged)

public:
    explicit WindowActions(std::shared_ptr<UpdateNotifier> updates);
    static WindowActions *create(QQmlEngine *, QJSEngine *engine);

    // The question's text, for the attempt's step now.
    QString closeQuestion() const { return m_closeQuestion; }

    // Whether the window may close now; when not, the question is asked.
    Q_INVOKABLE bool mayClose();
    // "Keep updating": the question goes, the update goes on.
    Q_INVOKABLE void keepUpdating();
    // "Stop and close".
    Q_INVOKABLE void stopAndClose();
    // A stop signal from outside.
    void stopSignalReceived();
    QCoro::Task<> stopThenQuit();

signals:
    void closeConfirmationRequested();
    void closeQuestionChanged();
    // The question, if it is open, is answered by the attempt's end or by a stop signal: it closes.
    void closeConfirmationDismissed();
    void dialogCloseRequested();
    // The attempt has ended: the program may quit.
    void quitRequested();

private:
    void stop();

    std::shared_ptr<UpdateNotifier> m_updates;
    QString m_closeQuestion;
    bool m_watching = false; // the attempt's end is followed
    bool m_stopping = false;
    bool m_stopped = false;
};

extern const state::Provider<WindowActions> windowActionsProvider;
