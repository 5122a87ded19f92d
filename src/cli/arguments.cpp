#include "cli/arguments.h"

#include "errors/errors.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <tuple>

namespace cli {

namespace {

std::optional<Command> commandNamed(const QString &word)
{
    for (const Command command : {Command::list, Command::update, Command::notes, Command::station}) {
        if (word == commandName(command))
            return command;
    }
    return std::nullopt;
}

// An invocation that ignores everything else on the line.
Invocation only(Command command)
{
    Invocation invocation;
    invocation.command = command;
    return invocation;
}

// Qt's parser's complaint as this program words it.
UsageError usageErrorOf(const QCommandLineParser &parser)
{
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
        return {QStringLiteral("unknown option %1%2").arg(unknown.first().size() == 1 ? "-" : "--", unknown.first())};
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
    if (const QRegularExpressionMatch match = missing.match(parser.errorText()); match.hasMatch())
        return {QStringLiteral("%1 needs a value").arg(match.captured(1))};
    return {parser.errorText()};
}

} // namespace

QString commandName(Command command)
{
    switch (command) {
    case Command::list:
        return QStringLiteral("list");
    case Command::update:
        return QStringLiteral("update");
    case Command::notes:
        return QStringLiteral("notes");
    case Command::station:
        return QStringLiteral("station");
    case Command::help:
    case Command::version:
        break;
    }
    return QString();
}

std::variant<Invocation, UsageError> parseArguments(const QStringList &arguments)
{
    // --help in front wins over anything that follows, errors included.
    if (!arguments.isEmpty() && (arguments.first() == QLatin1String("--help") || arguments.first() == QLatin1String("-h")))
        return only(Command::help);
    // Every argument is an option or a command: none is taken as a word after a "--".
    if (arguments.contains(QStringLiteral("--")))
        return UsageError{QStringLiteral("unknown option --")};

    QCommandLineParser parser;
    // "-yh" is one unknown option, not two short ones.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption yes(QStringList{QStringLiteral("y"), QStringLiteral("yes")});
    const QCommandLineOption details(QStringLiteral("details"));
    const QCommandLineOption port(QStringLiteral("port"), {}, QStringLiteral("NAME"));
    const QCommandLineOption dfuPath(QStringLiteral("dfu-path"), {}, QStringLiteral("PATH"));
    const QCommandLineOption logFile(QStringLiteral("log-file"), {}, QStringLiteral("PATH"));
    const QCommandLineOption all(QStringLiteral("all"));
    const QCommandLineOption firmware(QStringLiteral("firmware"), {}, QStringLiteral("FILE"));
    const QCommandLineOption report(QStringLiteral("report"), {}, QStringLiteral("FILE"));
    const QCommandLineOption refresh(QStringLiteral("refresh-every"), {}, QStringLiteral("MINUTES"));
    parser.addOptions({help, version, json, yes, details, port, dfuPath, logFile, all, firmware, report, refresh});
    if (!parser.parse(QStringList{QStringLiteral("zarvo-cli")} + arguments))
        return usageErrorOf(parser);
    if (parser.isSet(help))
        return only(Command::help);
    if (parser.isSet(version))
        return only(Command::version);

    Invocation invocation;
    invocation.json = parser.isSet(json);
    invocation.yes = parser.isSet(yes);
    invocation.details = parser.isSet(details);
    invocation.all = parser.isSet(all);
    std::optional<QString> refreshText;
    for (const auto &[option, name, value] : {std::tuple{&port, "--port", &invocation.port},
                                             std::tuple{&dfuPath, "--dfu-path", &invocation.dfuPath},
                                             std::tuple{&logFile, "--log-file", &invocation.logFile},
                                             std::tuple{&firmware, "--firmware", &invocation.firmwareFile},
                                             std::tuple{&report, "--report", &invocation.reportFile},
                                             std::tuple{&refresh, "--refresh-every", &refreshText}}) {
        const QStringList values = parser.values(*option);
        if (values.size() > 1)
            return UsageError{QStringLiteral("%1 is given twice").arg(QLatin1String(name))};
        if (values.size() == 1 && values.first().isEmpty())
            return UsageError{QStringLiteral("%1 needs a value").arg(QLatin1String(name))};
        if (values.size() == 1)
            *value = values.first();
    }
    if (refreshText) {
        bool number = false;
        const int minutes = refreshText->toInt(&number);
        if (!number || minutes <= 0 || refreshText->startsWith(QLatin1Char('+')))
            return UsageError{QStringLiteral("--refresh-every needs a whole number of minutes, 1 or more")};
        invocation.refreshMinutes = minutes;
    }

    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return UsageError{QStringLiteral("no command given")};
    const std::optional<Command> command = commandNamed(words.first());
    if (!command)
        return UsageError{QStringLiteral("unknown command %1").arg(words.first())};
    if (words.size() > 1)
        return UsageError{QStringLiteral("unexpected argument %1").arg(words.at(1))};
    invocation.command = *command;

    // Which options go with which command.
    const auto onlyFor = [&](const char *option, const char *commands) {
        return UsageError{QStringLiteral("%1 does not go with %2; it is for %3")
                              .arg(QLatin1String(option), commandName(*command), QLatin1String(commands))};
    };
    const bool update = *command == Command::update;
    const bool station = *command == Command::station;
    if (invocation.json && *command == Command::notes)
        return onlyFor("--json", "list, update and station");
    if (invocation.yes && !update)
        return onlyFor("--yes", "update");
    if (invocation.port && !update)
        return onlyFor("--port", "update");
    if (invocation.dfuPath && !update)
        return onlyFor("--dfu-path", "update");
    if (invocation.dfuPath && invocation.port)
        return UsageError{QStringLiteral("--port and --dfu-path name two devices; give one")};
    if (invocation.details && !update)
        return onlyFor("--details", "update");
    if (invocation.all && !update)
        return onlyFor("--all", "update");
    if (invocation.all && (invocation.port || invocation.dfuPath))
        return UsageError{QStringLiteral("--all updates every Zarvo; it does not go with %1")
                              .arg(QLatin1String(invocation.port ? "--port" : "--dfu-path"))};
    if (invocation.all && invocation.details)
        return UsageError{QStringLiteral("--details is for one update; it does not go with --all")};
    if (invocation.firmwareFile && !update && !station)
        return onlyFor("--firmware", "update and station");
    if (invocation.reportFile && !update && !station)
        return onlyFor("--report", "update and station");
    if (invocation.refreshMinutes && !station)
        return onlyFor("--refresh-every", "station");
    if (invocation.refreshMinutes && invocation.firmwareFile)
        return UsageError{QStringLiteral("--refresh-every downloads the firmware again; it does not go with --firmware")};
    return invocation;
}

QString helpText()
{
    const ErrorMessage *driver = errorContentFor(ErrorType::noDriver);
    const QString driverLink = driver && driver->link() ? *driver->link() : QString();
    return QStringLiteral(
               "Usage: zarvo-cli <command> [options]\n"
               "\n"
               "Brings a Tavrin Zarvo to its newest firmware.\n"
               "\n"
               "Commands:\n"
               "  list             the Zarvos on serial ports (port, serial number), and whether\n"
               "                   a Zarvo waits in its boot loader\n"
               "  update           restart the Zarvo into its boot loader, download the newest\n"
               "                   firmware and flash it with dfu-util, showing the progress\n"
               "  notes            print the firmware release notes\n"
               "  station          wait for Zarvos and update each one as it is plugged in,\n"
               "                   once per serial number, until Ctrl-C; a line per Zarvo\n"
               "\n"
               "Options:\n"
               "  --port NAME      update: the Zarvo on this serial port; needed when several\n"
               "                   are plugged in. Without it: the only Zarvo found, else a\n"
               "                   Zarvo that waits in its boot loader\n"
               "  --dfu-path PATH  update: the device that waits in its boot loader at this USB\n"
               "                   path (as list shows it, \"1-1.4\"); needed when several wait\n"
               "  --all            update: every Zarvo plugged in, one after another, with one\n"
               "                   download; a line per Zarvo and a summary. Every device in\n"
               "                   an STM32 boot loader (0483:df11) counts as a Zarvo\n"
               "  --firmware FILE  update, station: flash this file instead of downloading;\n"
               "                   it is copied to a private folder and checked there first\n"
               "  --report FILE    update, station: append a JSON line per Zarvo to FILE (time,\n"
               "                   port, USB path, serial, firmware SHA-256 and size, outcome,\n"
               "                   cause, seconds)\n"
               "  --refresh-every MINUTES\n"
               "                   station: download the firmware again when it is older\n"
               "  --yes, -y        update: do not ask \"Update <port>? [y/N]\" first; needed when\n"
               "                   standard input is not a terminal\n"
               "  --json           list, update, station: JSON on standard output and nothing\n"
               "                   else; update prints one event a line (stage, progress with\n"
               "                   its phase, error with its cause, done); with --all and\n"
               "                   station each event names its Zarvo, a summary ends them\n"
               "  --details        update: when it fails, print a report to paste when asking\n"
               "                   for help (versions, the error, the last diagnostic lines)\n"
               "  --log-file PATH  append the program's diagnostic lines to PATH\n"
               "  --help, -h       print this help\n"
               "  --version        print the version\n"
               "\n"
               "Exit status:\n"
               "  0    done\n"
               "  1    an unexpected failure\n"
               "  2    no Zarvo found (none at all, none on the named port, several waiting in\n"
               "       a boot loader without --dfu-path, or the search failed)\n"
               "  3    no internet: the firmware or the release notes could not be fetched\n"
               "  4    the update failed (the cause is in the message); with --all or station:\n"
               "       any Zarvo failed\n"
               "  5    another Zarvo Updater window or command is updating that Zarvo\n"
               "  64   a usage error, or the update was not confirmed\n"
               "  65   the --firmware file cannot be read or flashed (no Zarvo was touched)\n"
               "  130  interrupted (Ctrl-C, SIGTERM, or the terminal closed: SIGHUP); a Zarvo\n"
               "       left in its boot loader is finished by running zarvo-cli update again\n"
               "\n"
               "Windows: the update flashes at once, with no driver prompt: install the\n"
               "boot-loader driver first, from %1\n")
        .arg(driverLink);
}

QString versionText()
{
    return QStringLiteral("zarvo-cli %1\n").arg(QLatin1String(ZARVO_VERSION));
}

} // namespace cli
