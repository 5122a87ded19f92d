#pragma once

#include "engine/device_search.h"
#include "engine/firmware_source.h"
#include "models/update_error.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Cancellation;
class UpdateNotifier;
class UpdateStatus;

// How one update attempt ended, and of which Zarvo: what a message, a record line, a JSON event
// and a run's count are all made of.
struct AttemptEnd
{
    enum class Outcome { updated, failed, interrupted };
    Outcome outcome = Outcome::updated;
    std::optional<UpdateError> error; // when it failed
    bool flashing = false;            // dfu-util had started: the Zarvo may be partly written
    bool inBootloader = false;        // the Zarvo was in its boot loader, or asked to restart into it
    FoundDevice device;               // the Zarvo as the search found it
    QString usbPath;                  // where it sat on USB, once known
    std::optional<FirmwareFile> firmware; // once the attempt had one
    QDateTime time;                   // when it ended
    double seconds = 0;
};

// "updated", "failed" or "interrupted".
QString outcomeName(AttemptEnd::Outcome outcome);

// What went wrong in the words of whoever said it, else the error's subtitle; empty when it did
// not fail.
QString causeOf(const AttemptEnd &end);

// The Zarvo's "port", "path" and "serial", null when not known: in every JSON event of a run
// over many and in the record.
QJsonObject deviceFields(const FoundDevice &device, const QString &usbPath);

// One line of a --report record: the time in UTC (ISO 8601), the device, the firmware's SHA-256
// and size, the outcome, the error's kind and cause, the seconds it took. What is not known is
// null. The only builder of such a line; a run's `result` event carries the same fields.
QJsonObject recordLine(const AttemptEnd &end);

// Runs one attempt of `update` at `device` with `firmware` (held by the caller; none: the
// attempt downloads its own), feeding each status it publishes to `onStatus`, and stops it when
// `stop` is cancelled. The attempt starts from a cleared status, as "Try again" does: a command
// line has no driver prompt.
QCoro::Task<AttemptEnd> watchAttempt(UpdateNotifier &update, FoundDevice device, std::optional<FirmwareFile> firmware,
                                     bool digestFirmware, std::shared_ptr<const Cancellation> stop,
                                     std::function<void(const UpdateStatus &)> onStatus);
