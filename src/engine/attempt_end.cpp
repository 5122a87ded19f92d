/*
 * Watches one update attempt from start to end and turns that end into JSON. watchAttempt listens
 * to the notifier while the update runs, then reads its last state into an AttemptEnd. recordLine
 * makes one object of that value, taking the device part from deviceFields and the words from
 * outcomeName and causeOf. These helpers work on the AttemptEnd or parts of it, not on the
 * notifier, so a record can be built later.
 */
#include "engine/attempt_end.h"

#include "engine/update_provider.h"
#include "errors/errors.h"
#include "platform/cancellation.h"

#include <QElapsedTimer>

namespace {

QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

QString outcomeName(AttemptEnd::Outcome outcome)
{
    switch (outcome) {
    case AttemptEnd::Outcome::updated:
        return QStringLiteral("updated");
    case AttemptEnd::Outcome::failed:
        return QStringLiteral("failed");
    case AttemptEnd::Outcome::interrupted:
        return QStringLiteral("interrupted");
    }
    Q_UNREACHABLE();
}

QString causeOf(const AttemptEnd &end)
{
    if (end.outcome != AttemptEnd::Outcome::failed || !end.error)
        return {};
    return end.error->cause().isEmpty() ? shownMessageFor(*end.error).subtitle() : end.error->cause();
}

QJsonObject deviceFields(const FoundDevice &device, const QString &usbPath)
{
    // The path learned during the attempt wins over the one the search found; with neither, the
    // field is null.
    return QJsonObject{{QStringLiteral("port"), orNull(device.portName)},
                       {QStringLiteral("path"), orNull(usbPath.isEmpty() ? device.usbPath : usbPath)},
                       {QStringLiteral("serial"), orNull(device.serialNumber)}};
}

QJsonObject recordLine(const AttemptEnd &end)
{
    QJsonValue firmware(QJsonValue::Null);
    if (end.firmware)
        firmware = QJsonObject{{QStringLiteral("sha256"), QString::fromLatin1(end.firmware->sha256)},
                               {QStringLiteral("size"), end.firmware->size}};
    QJsonObject line = deviceFields(end.device, end.usbPath);
    line.insert(QStringLiteral("time"), end.time.toUTC().toString(Qt::ISODate));
    line.insert(QStringLiteral("firmware"), firmware);
    line.insert(QStringLiteral("outcome"), outcomeName(end.outcome));
    line.insert(QStringLiteral("kind"), end.outcome == AttemptEnd::Outcome::failed && end.error
                                            ? QJsonValue(errorKindName(end.error->type()))
                                            : QJsonValue(QJsonValue::Null));
    line.insert(QStringLiteral("cause"), orNull(causeOf(end)));
    // Rounded to a tenth of a second: 12.34 becomes 123 tenths, written as 12.3.
    line.insert(QStringLiteral("seconds"), qRound(end.seconds * 10) / 10.0);
    return line;
}

// The coroutine holds `update` by reference across its suspension, so the caller must keep the
// notifier alive until the task has ended.
QCoro::Task<AttemptEnd> watchAttempt(UpdateNotifier &update, FoundDevice device, std::optional<FirmwareFile> firmware,
                                     bool digestFirmware, std::shared_ptr<const Cancellation> stop,
                                     std::function<void(const UpdateStatus &)> onStatus)
{
    QElapsedTimer clock;
    clock.start();
    bool flashing = false;
    QObject watching; // the connections below live as long as the attempt is watched
    QObject::connect(&update, &UpdateNotifier::stateChanged, &watching, [&] {
        // What follows a stop is the stop's own error, which the end tells.
        if (!(stop && stop->isCancelled()))
            onStatus(*update.state());
    });
    // Once true, `flashing` stays true even when isFlashing() is false again: the end must tell
    // that writing had begun.
    QObject::connect(&update, &UpdateNotifier::flashingChanged, &watching,
                     [&] { flashing = flashing || update.isFlashing(); });

    update.resetErrors();
    // Taken before `device` is moved into the end below.
    UpdateTarget target = device.target();
    target.firmware = std::move(firmware);
    target.digestFirmware = digestFirmware;
    co_await update.update(std::move(target), stop);

    // The end starts as updated and changes only when the status is an error, so a stop that comes
    // too late to spoil the update still counts as updated.
    AttemptEnd end{AttemptEnd::Outcome::updated,   std::nullopt,     flashing,           update.inBootloader(),
                   std::move(device),              update.usbPath(), update.firmware(),
                   QDateTime::currentDateTimeUtc(), clock.elapsed() / 1000.0};
    const UpdateStatus &status = *update.state();
    // A Ctrl-C on a terminal reaches dfu-util too, which may end before the request is read here.
    if (status.isError())
        end.outcome = stop && stop->isCancelled() ? AttemptEnd::Outcome::interrupted : AttemptEnd::Outcome::failed;
    // An interrupted attempt keeps no error, so its kind and cause are null in the record.
    if (end.outcome == AttemptEnd::Outcome::failed)
        end.error = status.error();
    co_return end;
}
