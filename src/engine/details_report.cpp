/*
 * Collects the facts about a failed update and renders them as plain text to paste. currentDetails
 * reads them from the scope and the system into a DetailsFacts, and detailsReport formats that
 * struct without looking at the scope. The home directory is replaced last, over the joined text,
 * so the cause and the console lines are covered too.
 */
#include "engine/details_report.h"

#include "device/serial_port.h"
#include "engine/update_provider.h"
#include "state/console.h"

#include <QDir>
#include <QRegularExpression>
#include <QSysInfo>

QString programVersion()
{
    return QStringLiteral(ZARVO_VERSION);
}

QString detailsReport(const DetailsFacts &facts)
{
    QStringList lines{
        QStringLiteral("Zarvo Updater %1").arg(facts.programVersion),
        QStringLiteral("System: %1").arg(facts.system),
        QStringLiteral("Qt: %1").arg(facts.qtVersion),
        QStringLiteral("Utility: %1").arg(facts.utilityVersion.isEmpty() ? QStringLiteral("not run") : facts.utilityVersion),
        QStringLiteral("Error: %1, code %2").arg(errorTypeText(facts.kind)).arg(facts.code),
    };
    if (!facts.cause.isEmpty())
        lines.append(QStringLiteral("Cause: %1").arg(facts.cause));
    // Both values go into one arg() call, so a "%2" inside a port name is not taken for a
    // placeholder.
    if (facts.port)
        lines.append(QStringLiteral("Zarvo: %1, serial %2").arg(*facts.port, facts.serial.value_or(QStringLiteral("none"))));
    else
        lines.append(QStringLiteral("Zarvo: no serial port (in its boot loader, or not found)"));
    // With a limit of 200, 250 lines start at index 50; 30 lines would give -170, which is raised
    // to 0 so that all are kept.
    const QStringList console = facts.consoleLines.mid(std::max<qsizetype>(0, facts.consoleLines.size() - state::Console::keptLines));
    lines.append(QStringLiteral("Last %1 console lines:").arg(console.size()));
    lines += console;
    return withHomeAsTilde(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'), facts.homeDirectory);
}

QString withHomeAsTilde(QString text, const QString &homeDirectory)
{
    // The home directory names its user: it is written as "~", where it stands as a whole path.
    const QString home = QDir::cleanPath(homeDirectory);
    // An empty pattern would match between all characters, and "/" is part of other paths, so
    // neither is replaced.
    if (!home.isEmpty() && home != QLatin1String("/")) {
        // The lookahead demands that the path ends there: with /home/me, "/home/me/log" becomes
        // "~/log", while "/home/me2" and "/home/me.old" stay. The multiline option lets $ match at
        // each line's end.
        const QRegularExpression homePath(QRegularExpression::escape(home) + QStringLiteral("(?=/|$|[^\\w.-])"),
                                          QRegularExpression::MultilineOption);
        text.replace(homePath, QStringLiteral("~"));
    }
    return text;
}

DetailsFacts currentDetails(state::Scope &scope, const SerialPort *port)
{
    const UpdateNotifier &updates = scope.read(updateProvider);
    DetailsFacts facts;
    facts.programVersion = programVersion();
    facts.system = QStringLiteral("%1, %2 %3 %4")
                       .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                            QSysInfo::currentCpuArchitecture());
    facts.qtVersion = QString::fromLatin1(qVersion());
    facts.utilityVersion = updates.utilityVersion();
    facts.kind = updates.state()->error().type();
    facts.code = updates.state()->error().code();
    facts.cause = updates.state()->error().cause();
    if (port) {
        facts.port = port->name();
        facts.serial = port->serialNumber();
    }
    facts.consoleLines = scope.read(state::consoleProvider).recentLines();
    facts.homeDirectory = QDir::homePath();
    return facts;
}
