/*
 * Searches for devices and prints what was found, either as one JSON object or as plain lines for
 * the serial ports followed by a hint about waiting boot loaders. The devices are read back from
 * the scope after the search, so the search has to come first. Without an answer the command ends
 * with the search's own exit code.
 */
#include "cli/commands.h"
#include "cli/search.h"
#include "cli/exit_codes.h"
#include "cli/printable.h"

#include <QJsonArray>
#include <QJsonObject>

namespace cli {

namespace {

// An empty text becomes null, so a script can test for a missing value without comparing strings.
QJsonValue jsonText(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

QCoro::Task<int> listCommand(state::Scope &scope, Invocation invocation, Io &io, Interrupt interruption)
{
    const SearchOutcome search = co_await searchDevices(scope, io, interruption);
    if (!search.answer)
        co_return search.exitCode;
    const FoundDevices &found = scope.read(devicesProvider).found();
    const QStringList paths = found.bootloaderPaths();

    if (invocation.json) {
        QJsonArray ports;
        for (const FoundDevice &zarvo : found.onSerialPorts)
            ports.append(QJsonObject{{QStringLiteral("port"), jsonText(zarvo.portName)},
                                     {QStringLiteral("serial"), jsonText(zarvo.serialNumber)},
                                     {QStringLiteral("path"), jsonText(zarvo.usbPath)}});
        // The flag comes from the search's answer and the list from the devices found; neither is
        // worked out from the other.
        const QJsonObject result{{QStringLiteral("ports"), ports},
                                 {QStringLiteral("bootloader"), *search.answer == SearchAnswer::bootloader},
                                 {QStringLiteral("bootloaders"), QJsonArray::fromStringList(paths)}};
        io.out << jsonLine(result) << '\n';
    } else {
        // These lines go through the escaping helpers because a device supplies the text; the JSON
        // branch passes it on as it is.
        for (const FoundDevice &zarvo : found.onSerialPorts) {
            io.out << portName(zarvo) << "  serial " << serialNumberText(zarvo);
            if (!zarvo.usbPath.isEmpty())
                io.out << "  USB path " << printable(zarvo.usbPath);
            io.out << '\n';
        }
        // Beside the Zarvos on serial ports too: update --all and station take them.
        if (paths.size() == 1 && found.onSerialPorts.isEmpty())
            io.out << "A Zarvo waits in its boot loader (USB 0483:df11) at USB path " << printable(paths.constFirst())
                   << "; zarvo-cli update flashes it.\n";
        else if (paths.size() == 1)
            io.out << "A device waits in a boot loader (USB 0483:df11) at USB path " << printable(paths.constFirst())
                   << "; zarvo-cli update --dfu-path " << printable(paths.constFirst()) << " flashes it.\n";
        else if (paths.size() > 1)
            io.out << "Devices wait in a boot loader (USB 0483:df11) at USB paths " << printable(paths.join(QStringLiteral(", ")))
                   << "; zarvo-cli update --dfu-path PATH flashes one.\n";
    }
    // Flushed before anything goes to standard error, so the two keep their order on a shared
    // terminal.
    io.out.flush();

    // With --json the object with its empty lists has been written by now, so a script gets both
    // that and exit code 2.
    if (found.onSerialPorts.isEmpty() && paths.isEmpty()) {
        io.err << "No Zarvo found. Plug it in and bring it to its main menu.\n";
        io.err.flush();
        co_return ExitCode::noDevice;
    }
    co_return ExitCode::done;
}

} // namespace cli
