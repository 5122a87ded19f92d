#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The kinds of error an update attempt can end with.
enum class ErrorType {
    update,
    noDriver,
    noInternet,
    incompatablePlatform,
    unknown,
    // The system did not let the program reach the device (Linux: no udev rule for this user).
    noPermission,
    // No boot loader came up where the Zarvo sits on USB after it was asked to restart.
    noBootloader,
    // More than one device waits in a boot loader, and nothing tells which is the Zarvo.
    severalBootloaders,
    // Another updater (a window or a command) is updating this Zarvo.
    anotherUpdate,
    // "Try again" found no Zarvo, neither on a serial port nor in its boot loader.
    noDevice,
};

// "ErrorType." followed by the value's name.
QString errorTypeText(ErrorType type);
// The value's name alone ("noInternet"), as records and JSON events name a kind.
QString errorKindName(ErrorType type);

// Where a failure lies when it is on this computer, not in the Zarvo or the network: what the
// person can do about it differs.
enum class LocalProblem {
    none,
    noRoom,   // the disk that holds the temporary directory is full or read-only
    portGone, // the Zarvo's serial port is no longer there
    portBusy, // another program holds the Zarvo's serial port
    lockUnavailable, // the lock that keeps a second updater away could not be taken
    utilityMissing,  // the program's own dfu-util is not there, or cannot be run
};

// The error of an attempt; a code of 0 means there is none. Immutable.
class UpdateError
{
public:
    UpdateError(qint64 code, ErrorType type, std::optional<bool> retried = std::nullopt, QString cause = {},
                LocalProblem problem = LocalProblem::none)
        : m_code(code)
        , m_type(type)
        , m_retried(retried)
        , m_cause(std::move(cause))
        , m_problem(problem)
    {
    }

    qint64 code() const { return m_code; }
    ErrorType type() const { return m_type; }
    std::optional<bool> retried() const { return m_retried; }
    // What went wrong in the words of whoever said it (dfu-util, a library, the system), for a
    // person to read beside the kind's texts; empty when there is no error.
    const QString &cause() const { return m_cause; }
    LocalProblem problem() const { return m_problem; }

private:
    qint64 m_code;
    ErrorType m_type;
    std::optional<bool> m_retried;
    QString m_cause;
    LocalProblem m_problem;
};
