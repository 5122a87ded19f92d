#pragma once

#include "models/update_error.h"

#include <QString>

#include <libusb.h>

// Ends an update attempt with the error it names. Whoever throws it has written the console's
// lines.
struct AttemptFailure
{
    // The code of every error that has no code of its own.
    static constexpr qint64 failureCode = 1;

    ErrorType kind = ErrorType::update;
    QString cause;
    double progress = 0.0;
    qint64 code = failureCode;
    LocalProblem problem = LocalProblem::none;
};

// The cause of a boot loader that this user may not open, as libusb says it.
inline QString accessDeniedCause()
{
    return QStringLiteral("libusb_open(0483:df11) failed: %1").arg(QString::fromLatin1(libusb_strerror(LIBUSB_ERROR_ACCESS)));
}
