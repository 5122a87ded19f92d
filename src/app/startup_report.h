#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <ctime>

// The start-up benchmark's view into a run. It starts the program with ZARVO_STARTUP_REPORT
// naming a file; the program writes one JSON object there once it has started and quits:
// {"first_frame_ns": <CLOCK_MONOTONIC at the first frame>, "peak_rss_kib": <VmHWM>,
//  "dfu_util": <the path of the DFU utility the program would run>}; a program without a utility
// (the benchmark's floor) leaves the last field out.
// Header-only, so that the benchmark's floor program writes the very same report.
namespace startup_report {

inline QString path()
{
    return QString::fromLocal8Bit(qgetenv("ZARVO_STARTUP_REPORT"));
}

inline qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A memory figure of the process in KiB, by its name in /proc/self/status ("VmRSS" now,
// "VmHWM" the peak so far); -1 where /proc does not tell.
inline qint64 residentKib(QByteArrayView field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field) && line.mid(field.size()).startsWith(':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts the peak-resident figure (VmHWM) afresh from the current one; false where Linux does not
// let it.
inline bool resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

inline bool write(const QString &file, qint64 firstFrameNs, const QString &dfuUtil = {})
{
    QFile report(file);
    if (!report.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray json = "{\"first_frame_ns\": " + QByteArray::number(firstFrameNs) +
                      ", \"peak_rss_kib\": " + QByteArray::number(residentKib("VmHWM"));
    if (!dfuUtil.isEmpty()) {
        // A JSON string, quoted and escaped: the text of a one-element array without its brackets.
        const QByteArray array = QJsonDocument(QJsonArray{dfuUtil}).toJson(QJsonDocument::Compact);
        json += ", \"dfu_util\": " + array.mid(1, array.size() - 2);
    }
    json += "}\n";
    return report.write(json) == json.size();
}

} // namespace startup_report
