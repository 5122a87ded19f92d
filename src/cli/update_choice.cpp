#include "cli/update_choice.h"

#include "cli/device_search.h"
#include "cli/exit_codes.h"
#include "cli/printable.h"

namespace cli {

namespace {

void listPorts(QTextStream &stream, const QList<SerialPortPtr> &ports)
{
    for (const SerialPortPtr &port : ports)
        stream << "  " << portName(*port) << "  serial " << serialNumberText(*port) << '\n';
}

bool isYes(const QString &answer)
{
    const QString word = answer.trimmed().toLower();
    return word == QLatin1String("y") || word == QLatin1String("yes");
}

} // namespace

Target chooseTarget(const AvailableDevicesNotifier &devices, SearchAnswer answer, const Invocation &invocation, Io &io)
{
    const QList<SerialPortPtr> &ports = devices.state();
    if (invocation.dfuPath)
        return Target{{nullptr, *invocation.dfuPath}, QStringLiteral("the device in its boot loader at USB path %1").arg(*invocation.dfuPath), std::nullopt};
    if (const std::optional<QString> &wanted = invocation.port) {
        for (const SerialPortPtr &port : ports) {
            if (port->name() == *wanted)
                return Target{{port, QString()}, portName(*port), std::nullopt};
        }
        io.err << "No Zarvo on " << printable(*wanted) << ".\n";
        if (!ports.isEmpty()) {
            io.err << "Zarvos found:\n";
            listPorts(io.err, ports);
        } else if (answer == SearchAnswer::bootloader) {
            io.err << "A Zarvo waits in its boot loader: run zarvo-cli update without --port.\n";
        }
        return Target{{}, QString(), ExitCode::noDevice};
    }
    if (ports.size() == 1)
        return Target{{ports.first(), QString()}, portName(*ports.first()), std::nullopt};
    if (ports.size() > 1) {
        io.err << "Several Zarvos are plugged in; choose one with --port NAME, or update them all with --all:\n";
        listPorts(io.err, ports);
        return Target{{}, QString(), ExitCode::usage};
    }
    if (answer == SearchAnswer::bootloader) {
        const QStringList &paths = devices.bootloaderPaths();
        if (paths.size() > 1) {
            // Which of them is the Zarvo nothing tells: the wrong one would receive its firmware.
            io.err << "Several devices wait in a boot loader, at USB paths " << paths.join(QStringLiteral(", "))
                   << ".\nUnplug every one of them except your Zarvo, or choose one with --dfu-path PATH.\n";
            return Target{{}, QString(), ExitCode::noDevice};
        }
        return Target{{nullptr, paths.value(0)}, QStringLiteral("the Zarvo in its boot loader"), std::nullopt};
    }
    io.err << "No Zarvo found. Plug it in and bring it to its main menu.\n";
    return Target{{}, QString(), ExitCode::noDevice};
}

std::optional<int> confirmUpdate(const QString &what, const Invocation &invocation, Io &io, Interruption &interruption)
{
    if (invocation.yes)
        return std::nullopt;
    if (!io.inIsTerminal) {
        io.err << "Not updating " << what << " without a confirmation: add --yes.\n";
        io.err.flush();
        return ExitCode::usage;
    }
    // With --json, standard output holds only events; and a question must be seen.
    QTextStream &question = invocation.json || !io.outIsTerminal ? io.err : io.out;
    question << "Update " << what << "? [y/N] ";
    question.flush();
    const std::optional<QString> answer = io.readAnswer();
    if (interruption.check()) {
        io.err << '\n';
        return reportInterrupted(io);
    }
    if (!answer || !isYes(*answer)) {
        io.err << "Update not started.\n";
        io.err.flush();
        return ExitCode::usage;
    }
    return std::nullopt;
}

} // namespace cli
