#pragma once

#include "platform/host_system.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Turns the DFU utility's standard output into lines. CR and LF each end a line and are not part
// of it; empty lines are dropped. dfu-util leaves its progress bar unended until the next update,
// so at a pause in the output an unended progress update is handed on as a line of their own.
class LineReader
{
public:
    // The lines that these bytes complete, in order.
    QList<QByteArray> feed(QByteArrayView bytes);

    // At a pause: the bytes of the line that has not ended yet, when they are a progress update
    // (they follow a carriage return, or hold a percent sign). Other text waits for its line end:
    // dfu-util writes some lines in pieces ("Device", then " DFU version 011a"). Bytes that end in
    // a digit are kept back too, since the number may go on in the next read ("4" then "5%").
    std::optional<QByteArray> takeUnended();

    // When the output has ended: what is left, as the last line.
    std::optional<QByteArray> finish();

private:
    QByteArray m_unended;
    bool m_unendedFollowsCr = false;
};

// A line decoded as UTF-8; nothing when its bytes are not valid UTF-8.
std::optional<QString> decodeLine(const QByteArray &line);

// The console line for a line that does not decode: "ignoring: " and its byte values.
QString ignoringLine(const QByteArray &line);

// The first run of digits directly before a percent sign, divided by 100; nothing without one.
std::optional<double> progressIn(const QString &line);

// The DFU utility for a system suffix ("-linux", "-mac", ".exe"): "assets/util/dfu-util" and the
// suffix beside the application when it is there (also as a dangling link), else the same path
// relative to the working directory. An installed program is started from anywhere, often the
// user's home, and must never run a utility that happens to lie there.
QString dfuUtilPath(const QString &suffix, const QString &applicationDirectory);

// The utility's suffix on a system: "-linux", "-mac" or ".exe"; empty on any other.
QString dfuUtilSuffix(OperatingSystem system);

// The utility this program runs for a suffix: dfuUtilPath beside this program's executable.
QString programDfuUtilPath(const QString &suffix);
