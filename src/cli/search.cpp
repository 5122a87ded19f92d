/*
 * Searches for Zarvos on behalf of the commands and puts what was found into words. searchDevices
 * turns success, interruption and failure alike into a SearchOutcome, so a caller checks the
 * answer and otherwise ends with the exit code; the text helpers escape what the device itself
 * supplied.
 */
#include "cli/search.h"

#include "cli/exit_codes.h"
#include "cli/printable.h"
#include "platform/cancellation.h"

namespace cli {

QCoro::Task<SearchOutcome> searchDevices(state::Scope &scope, Io &io, std::shared_ptr<Interruption> interruption)
{
    try {
        const SearchAnswer answer = co_await scope.read(devicesProvider).findZarvoDevices(interruption);
        // Any answer counts as done, whatever it lists.
        co_return SearchOutcome{answer, ExitCode::done};
    } catch (const Stopped &) {
        co_return SearchOutcome{std::nullopt, reportInterrupted(io)};
    } catch (...) {
        // The engine has written the cause on standard error already.
        co_return SearchOutcome{std::nullopt, ExitCode::noDevice};
    }
}

QString portName(const FoundDevice &device)
{
    return device.portName.isEmpty() ? QStringLiteral("(unnamed port)") : printable(device.portName);
}

QString serialNumberText(const FoundDevice &device)
{
    return device.serialNumber.isEmpty() ? QStringLiteral("(none)") : printable(device.serialNumber);
}

QString describe(const FoundDevice &device)
{
    // Named by its USB path alone; the port name and serial number are not used.
    if (device.inBootloader())
        return QStringLiteral("the boot loader at USB %1").arg(printable(device.usbPath));
    QStringList where;
    // Left out when unknown, unlike the serial number: a port without either reads "/dev/ttyACM0
    // (serial (none))".
    if (!device.usbPath.isEmpty())
        where.append(QStringLiteral("USB ") + printable(device.usbPath));
    where.append(QStringLiteral("serial ") + serialNumberText(device));
    return QStringLiteral("%1 (%2)").arg(portName(device), where.join(QStringLiteral(", ")));
}

} // namespace cli
