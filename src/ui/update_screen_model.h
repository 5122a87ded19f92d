#pragma once

#include "ui/error_message_ref.h"
#include "ui/serial_port_ref.h"

#include "errors/errors.h"
#include "models/error_message.h"
#include "models/update_status.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class SelectedDeviceNotifier;
class UpdateNotifier;
namespace state {
class Console;
class Scope;
}

// What the update screen draws, taken from the update status and the selected port. One per
// screen: made with the screen, it follows the holders while the screen lives. Each property
// tells of a change only when its value changes, so a burst of the utility's progress lines costs
// the views no more than the bar's moves.
class UpdateScreenModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(StageView stageView READ stageView NOTIFY stageViewChanged)
    Q_PROPERTY(double barValue READ barValue NOTIFY barValueChanged)
    Q_PROPERTY(QString progressLabel READ progressLabel NOTIFY progressLabelChanged)
    // The error view's message and the port its "Try again" retries with.
    Q_PROPERTY(ErrorMessageRef message READ message NOTIFY messageChanged)
    Q_PROPERTY(SerialPortRef port READ port NOTIFY portChanged)
    // What went wrong, in the words of whoever said it; empty when nothing says more than the message.
    Q_PROPERTY(QString cause READ cause NOTIFY causeChanged)

public:
    enum StageView { Preparing, Working, Complete, Failed };
    Q_ENUM(StageView)

    explicit UpdateScreenModel(QObject *parent = nullptr);
    ~UpdateScreenModel() override;

    // An error code first, whatever the stage; then the exact stage text; else the error view.
    static StageView stageViewFor(const UpdateStatus *status);
    // The catalogue's entry for the error's kind, else the one for `unknown`, else the fallback.
    static ErrorMessage messageFor(const UpdateStatus *status, const ErrorMessage &fallback);
    // The fraction times 100 in double precision, cut toward zero, and "%".
    static QString progressLabelFor(double progress);
    // The bar shows the fraction held to 0..1.
    static double barValueFor(double progress);
    // The heading of a stage view: its stage's, which zarvo-cli prints too; none for the error
    // view, which is headed by its message.
    Q_INVOKABLE static QString headingFor(StageView view);

    // Follows the holders of a scope from now on; QML makes this happen when the screen is built.
    void follow(state::Scope &scope);

    StageView stageView() const { return m_stageView; }
    double barValue() const { return m_barValue; }
    const QString &progressLabel() const { return m_progressLabel; }
    ErrorMessageRef message() const { return ErrorMessageRef(m_message); }
    SerialPortRef port() const { return SerialPortRef(m_port); }
    const QString &cause() const { return m_cause; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void stageViewChanged();
    void barValueChanged();
    void progressLabelChanged();
    void messageChanged();
    void portChanged();
    void causeChanged();

private:
    // The screen is built anew from the holders: at its first build and after every change.
    void rebuild();

    std::shared_ptr<UpdateNotifier> m_updates;
    std::shared_ptr<SelectedDeviceNotifier> m_selection;
    std::shared_ptr<state::Console> m_console;

    StageView m_stageView = Preparing;
    double m_progress = 0.0;
    double m_barValue = 0.0;
    QString m_progressLabel = QStringLiteral("0%");
    ErrorMessage m_message;
    SerialPortPtr m_port;
    QString m_cause;
};
