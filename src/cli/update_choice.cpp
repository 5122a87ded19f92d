/*
 * Settles which device an update works on and whether it may start. One function picks a device
 * from the search result: a given USB path goes before a port name, and both before the automatic
 * choice. The other asks the user to agree, with the chosen device's text in the question, so the
 * choice has to come first. A refusal is explained on io.err and handed back as an exit code; an
 * empty code means go on.
 */
#include "cli/update_choice.h"

#include "cli/search.h"
#include "cli/exit_codes.h"
#include "cli/printable.h"

namespace cli {

namespace {

void listPorts(QTextStream &stream, const QList<FoundDevice> &zarvos)
{
    for (const FoundDevice &zarvo : zarvos)
        stream << "  " << portName(zarvo) << "  serial " << serialNumberText(zarvo) << '\n';
}

QString pathsText(const QStringList &paths)
{
    return printable(paths.join(QStringLiteral(", ")));
}

// Case and surrounding blanks do not count: " Yes " agrees, "yeah" does not.
bool isYes(const QString &answer)
{
    const QString word = answer.trimmed().toLower();
    return word == QLatin1String("y") || word == QLatin1String("yes");
}

} // namespace

Choice chooseDevice(const FoundDevices &found, const Invocation &invocation, Io &io)
{
    const QList<FoundDevice> &zarvos = found.onSerialPorts;
    const QStringList paths = found.bootloaderPaths();
    // A path that matches nothing ends in noDevice and never falls back to another device, so the
    // firmware cannot go to one the user did not name.
    if (const std::optional<QString> &wanted = invocation.dfuPath) {
        for (const FoundDevice &bootloader : found.inBootloaders) {
            if (bootloader.usbPath == *wanted)
                return Choice{bootloader, QStringLiteral("the device in its boot loader at USB path %1").arg(printable(*wanted)),
                              std::nullopt};
        }
        io.err << "No device waits in a boot loader at USB path " << printable(*wanted) << ".\n";
        if (!paths.isEmpty())
            io.err << "Boot loaders found at USB paths " << pathsText(paths) << ".\n";
        return Choice{{}, QString(), ExitCode::noDevice};
    }
    if (const std::optional<QString> &wanted = invocation.port) {
        if (const FoundDevice *zarvo = found.findPort(*wanted))
            return Choice{*zarvo, portName(*zarvo), std::nullopt};
        io.err << "No Zarvo on " << printable(*wanted) << ".\n";
        if (!zarvos.isEmpty()) {
            io.err << "Zarvos found:\n";
            listPorts(io.err, zarvos);
        } else if (!paths.isEmpty()) {
            io.err << "A Zarvo waits in its boot loader: run zarvo-cli update without --port.\n";
        }
        return Choice{{}, QString(), ExitCode::noDevice};
    }
    // A single Zarvo on a serial port wins over anything in a boot loader: with one port and two
    // boot loaders found, the port is taken without a word.
    if (zarvos.size() == 1)
        return Choice{zarvos.first(), portName(zarvos.first()), std::nullopt};
    if (zarvos.size() > 1) {
        io.err << "Several Zarvos are plugged in; choose one with --port NAME, or update them all with --all:\n";
        listPorts(io.err, zarvos);
        return Choice{{}, QString(), ExitCode::usage};
    }
    if (paths.size() > 1) {
        // Which of them is the Zarvo nothing tells: the wrong one would receive its firmware.
        io.err << "Several devices wait in a boot loader, at USB paths " << pathsText(paths)
               << ".\nUnplug every one of them except your Zarvo, or choose one with --dfu-path PATH.\n";
        return Choice{{}, QString(), ExitCode::noDevice};
    }
    // Taking first() relies on each path coming from an entry of inBootloaders, so one path means
    // that the list is not empty.
    if (paths.size() == 1)
        return Choice{found.inBootloaders.first(), QStringLiteral("the Zarvo in its boot loader"), std::nullopt};
    io.err << "No Zarvo found. Plug it in and bring it to its main menu.\n";
    return Choice{{}, QString(), ExitCode::noDevice};
}

std::optional<int> confirmUpdate(const QString &what, const Invocation &invocation, Io &io, Interruption &interruption)
{
    if (invocation.yes)
        return std::nullopt;
    // Nobody can answer when standard input is no terminal, so the run ends here instead of
    // reading a pipe or file as the answer.
    if (!io.inIsTerminal) {
        io.err << "Not updating " << what << " without a confirmation: add --yes.\n";
        io.err.flush();
        return ExitCode::usage;
    }
    // With --json, standard output holds only events; and a question must be seen.
    QTextStream &question = invocation.json || !io.outIsTerminal ? io.err : io.out;
    question << "Update " << what << "? [y/N] ";
    // The question ends without a line break, so it is flushed by hand to be visible before the
    // read waits.
    question.flush();
    const std::optional<QString> answer = io.readAnswer();
    // Tested before the answer: an interrupt during the read would otherwise be reported as a
    // plain refusal.
    if (interruption.check()) {
        io.err << '\n';
        return reportInterrupted(io);
    }
    // A missing answer, an empty line and any word but y or yes all mean no, the default that the
    // capital N announces.
    if (!answer || !isYes(*answer)) {
        io.err << "Update not started.\n";
        io.err.flush();
        return ExitCode::usage;
    }
    return std::nullopt;
}

} // namespace cli
