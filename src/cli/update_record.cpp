#include "cli/update_record.h"

#include "cli/append_file.h"
#include "cli/printable.h"
#include "cli/update_report.h"

#include <QJsonDocument>

namespace cli {

namespace {

QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

void setOutcome(DeviceRecord &record, const AttemptEnd &end)
{
    switch (end.kind) {
    case AttemptEnd::Kind::done:
        record.outcome = QStringLiteral("updated");
        break;
    case AttemptEnd::Kind::failed:
        record.outcome = QStringLiteral("failed");
        record.kind = errorTypeText(end.error->type()).section(QLatin1Char('.'), 1);
        record.cause = end.error->cause().isEmpty() ? shownFor(*end.error).subtitle() : end.error->cause();
        break;
    case AttemptEnd::Kind::interrupted:
        record.outcome = QStringLiteral("interrupted");
        break;
    }
}

QJsonObject recordLine(const DeviceRecord &record)
{
    QJsonValue firmware(QJsonValue::Null);
    if (record.firmware)
        firmware = QJsonObject{{QStringLiteral("sha256"), QString::fromLatin1(record.firmware->sha256)},
                               {QStringLiteral("size"), record.firmware->size}};
    return QJsonObject{{QStringLiteral("time"), record.time.toUTC().toString(Qt::ISODate)},
                       {QStringLiteral("port"), orNull(record.port)},
                       {QStringLiteral("path"), orNull(record.path)},
                       {QStringLiteral("serial"), orNull(record.serialNumber)},
                       {QStringLiteral("firmware"), firmware},
                       {QStringLiteral("outcome"), record.outcome},
                       {QStringLiteral("kind"), orNull(record.kind)},
                       {QStringLiteral("cause"), orNull(record.cause)},
                       {QStringLiteral("seconds"), qRound(record.seconds * 10) / 10.0}};
}

UpdateRecord::UpdateRecord(std::unique_ptr<QFile> file)
    : m_file(std::move(file))
{
}

std::unique_ptr<UpdateRecord> UpdateRecord::open(const QString &path, QString &error)
{
    std::unique_ptr<QFile> file = openAppendFile(path, error);
    if (!file)
        return nullptr;
    return std::unique_ptr<UpdateRecord>(new UpdateRecord(std::move(file)));
}

bool UpdateRecord::append(const DeviceRecord &record)
{
    // One write for the whole line: with O_APPEND, runs that share a record never interleave.
    const QByteArray line = jsonLine(recordLine(record)) + '\n';
    return m_file->write(line) == line.size() && syncToDisk(*m_file);
}

bool openRecord(const std::optional<QString> &path, std::unique_ptr<UpdateRecord> &record, Io &io)
{
    if (!path)
        return true;
    QString reason;
    record = UpdateRecord::open(*path, reason);
    if (!record) {
        io.err << "zarvo-cli: cannot open the report file " << printable(*path) << ": " << reason << '\n';
        io.err.flush();
    }
    return record != nullptr;
}

void appendRecord(UpdateRecord *record, const DeviceRecord &line, Io &io)
{
    if (!record || record->append(line))
        return;
    io.err << "zarvo-cli: could not write to the report file\n";
    io.err.flush();
}

} // namespace cli
