#pragma once

#include "models/update_error.h"

#include <QString>
#include <QStringList>

#include <optional>

class SerialPort;
namespace state {
class Scope;
}

// What a person asking for help after a failed update can paste: what ran where, how it ended,
// and the console's last lines. Nothing private beyond those: the home directory is written "~".
struct DetailsFacts
{
    QString programVersion;
    QString system;         // the operating system's name and kernel
    QString qtVersion;
    QString utilityVersion; // the utility's version line, empty when it has not run
    ErrorType kind = ErrorType::unknown;
    qint64 code = 0;
    QString cause;                 // the error's cause, empty when it has none
    std::optional<QString> port;   // the Zarvo's serial port, when it was updated through one
    std::optional<QString> serial; // its USB serial number, when it reports one
    QStringList consoleLines;      // the last ones are kept
    QString homeDirectory;
};

// The report as plain text: one fact a line, then at most the last 200 console lines.
QString detailsReport(const DetailsFacts &facts);

// The facts of this run: the program, the system, the utility's last version line, the update
// status's error, the given port, and the console's last lines.
DetailsFacts currentDetails(state::Scope &scope, const SerialPort *port);

// The text with the home directory written "~" wherever it stands as a whole path.
QString withHomeAsTilde(QString text, const QString &homeDirectory);

// The program's version, "2.0.0".
QString programVersion();
