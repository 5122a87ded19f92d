#pragma once

#include "device/serial_port.h"
#include "models/update_status.h"
#include "state/scope.h"
#include "state/state_cell.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>

class Cancellation;
class RunningProcess;

// The DFU utility could not be started (missing, not executable).
class UtilityStartError : public std::runtime_error
{
public:
    UtilityStartError(const QString &program, const QString &reason);
    const QString &text() const { return m_text; }

private:
    explicit UtilityStartError(const QString &text);
    QString m_text;
};

// What the utility's run showed, handed back with the process once its output has ended.
struct UtilityRun
{
    std::unique_ptr<RunningProcess> process;
    // It wrote "File downloaded successfully" and then "Submitting leave request...": the
    // firmware is in the device, whatever the leave request's own answer.
    bool leaveRequested = false;
    // It wrote nothing for the silence limit and was stopped.
    bool silenced = false;
    // It said that it could not open the device for lack of access.
    bool accessDenied = false;
};

// Drives update attempts and is the only writer of the update status.
//
// One attempt at a time: a second one asked for while one runs is refused with a console line,
// so two attempts never write the one status. An attempt that begins while the status still holds
// an earlier error (the user left the error view with "Go back") begins from a cleared status
// whose `retried` is true, like "Try again". Every failure ends in an error status: those the
// flashing step has no code for (a serial-port error, a file that cannot be written, a utility
// that cannot be started or hangs, an attempt that was stopped, anything unexpected) get kind
// `update` and code 1, with the cause on the console. When the system does not let this user
// reach the device (its serial port, the boot loader, or the utility's own access to it), the
// attempt ends with kind `noPermission` and code 1, the failing call on the console.
//
// Each attempt downloads into a directory of its own that only this user may enter, removed with
// everything in it when the attempt ends, and flashes the file only when it passes the firmware
// check.
class UpdateNotifier : public QObject
{
    Q_OBJECT

public:
    // How long the utility may write nothing before it is stopped as hung.
    static constexpr std::chrono::milliseconds defaultSilenceLimit{90'000};

    explicit UpdateNotifier(state::Scope &scope, std::chrono::milliseconds silenceLimit = defaultSilenceLimit);

    const UpdateStatusPtr &state() const { return m_state.value(); }
    bool isUpdating() const { return m_updating; }
    // The first line of the utility's last run ("dfu-util 0.11"), empty until it has run.
    const QString &utilityVersion() const { return m_utilityVersion; }

    // One attempt, from the restart request to the final status. No port: the device is in its
    // boot loader already.
    QCoro::Task<> updateZarvoDevice(SerialPortPtr port);
    QCoro::Task<> updateZarvoDevice(std::nullptr_t) { return updateZarvoDevice(SerialPortPtr()); }

    // Publishes the cleared status at once.
    void resetErrors();

    // Stops the running attempt: its download is broken off, its wait cut short, its utility
    // stopped (asked to end, then ended by force); the firmware file goes as on every end.
    // Completes once the attempt has ended, at once when none runs.
    QCoro::Task<> stop();

    // Asks a Zarvo to restart into its boot loader; any other port is left alone. Throws
    // SerialPortError.
    bool prepareDevice(const SerialPortPtr &port);
    // The firmware file's path, or "null" when the download did not complete or its file may not
    // be flashed. Throws when the file cannot be written.
    QCoro::Task<QString> getLatestFirmware();
    // Flashes the file and deletes it; true when the utility exited with 0.
    QCoro::Task<bool> installFirmware(QString path);
    // Runs the utility and publishes a status per line of its standard output; its standard error
    // goes to the console. Hands the process back once its output has ended. Throws
    // UtilityStartError when it cannot be started.
    QCoro::Task<UtilityRun> executeDfuUtil(QString suffix, QString path);

signals:
    void stateChanged();
    void updatingChanged();

private:
    QCoro::Task<> runAttempt(SerialPortPtr port);
    void throwIfStopped() const;
    // A device in its boot loader that this user may not open ends the attempt before its download.
    void checkBootloaderAccess();
    void publish(UpdateStatusPtr status);
    void publishStage(const QString &stage);
    void publishError(qint64 code, ErrorType type, double progress);
    void setUpdating(bool updating);

    state::Scope &m_scope;
    state::StateCell<UpdateStatusPtr> m_state;
    bool m_updating = false;
    std::shared_ptr<Cancellation> m_cancellation; // the running attempt's, if any
    QString m_downloadDirectory;                  // the running attempt's own, if any
    QString m_utilityVersion;
    std::chrono::milliseconds m_silenceLimit;
};

extern const state::Provider<UpdateNotifier> updateProvider;
