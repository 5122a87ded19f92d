#include "cli/arguments.h"

#include "errors/errors.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <tuple>

namespace cli {

namespace {

std::optional<Command> commandNamed(const QString &word)
{
    for (const Command command : {Command::list, Command::update, Command::notes}) {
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
    parser.addOptions({help, version, json, yes, details, port, dfuPath, logFile});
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
    for (const auto &[option, name, value] : {std::tuple{&port, "--port", &invocation.port},
                                             std::tuple{&dfuPath, "--dfu-path", &invocation.dfuPath},
                                             std::tuple{&logFile, "--log-file", &invocation.logFile}}) {
        const QStringList values = parser.values(*option);
        if (values.size() > 1)
            return UsageError{QStringLiteral("%1 is given twice").arg(QLatin1String(name))};
        if (values.size() == 1 && values.first().isEmpty())
            return UsageError{QStringLiteral("%1 needs a value").arg(QLatin1String(name))};
        if (values.size() == 1)
            *value = values.first();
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
    if (invocation.json && *command == Command::notes)
        return onlyFor("--json", "list and update");
    if (invocation.yes && *command != Command::update)
        return onlyFor("--yes", "update");
    if (invocation.port && *command != Command::update)
        return onlyFor("--port", "update");
    if (invocation.dfuPath && *command != Command::update)
        return onlyFor("--dfu-path", "update");
    if (invocation.dfuPath && invocation.port)
        return UsageError{QStringLiteral("--port and --dfu-path name two devices; give one")};
    if (invocation.details && *command != Command::update)
        return onlyFor("--details", "update");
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
               "\n"
               "Options:\n"
               "  --port NAME      update: the Zarvo on this serial port; needed when several\n"
               "                   are plugged in. Without it: the only Zarvo found, else a\n"
               "                   Zarvo that waits in its boot loader\n"
               "  --dfu-path PATH  update: the device that waits in its boot loader at this USB\n"
               "                   path (as list shows it, \"1-1.4\"); needed when several wait\n"
               "  --yes, -y        update: do not ask \"Update <port>? [y/N]\" first; needed when\n"
               "                   standard input is not a terminal\n"
               "  --json           list, update: JSON on standard output and nothing else;\n"
               "                   update prints one event a line (stage, progress with its\n"
               "                   phase, error with its cause, done)\n"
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
               "  4    the update failed (the cause is in the message)\n"
               "  5    another Zarvo Updater window or command is updating that Zarvo\n"
               "  64   a usage error, or the update was not confirmed\n"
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
