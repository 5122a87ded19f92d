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
};

// "ErrorType." followed by the value's name.
QString errorTypeText(ErrorType type);

// The error of an attempt; a code of 0 means there is none. Immutable.
class UpdateError
{
public:
    UpdateError(qint64 code, ErrorType type, std::optional<bool> retried = std::nullopt)
        : m_code(code)
        , m_type(type)
        , m_retried(retried)
    {
    }

    qint64 code() const { return m_code; }
    ErrorType type() const { return m_type; }
    std::optional<bool> retried() const { return m_retried; }

private:
    qint64 m_code;
    ErrorType m_type;
    std::optional<bool> m_retried;
};
