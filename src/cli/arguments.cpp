#include "cli/arguments.h"

#include "errors/errors.h"

namespace cli {

namespace {

std::optional<Command> commandNamed(const QString &word)
{
    if (word == QLatin1String("list"))
        return Command::list;
    if (word == QLatin1String("update"))
        return Command::update;
    if (word == QLatin1String("notes"))
        return Command::notes;
    return std::nullopt;
}

// Reads the value of an option that takes one: "--port NAME" or "--port=NAME".
class ValueOption
{
public:
    explicit ValueOption(QLatin1String name)
        : m_name(name)
    {
    }

    // Whether `argument` is this option; then `value` or `error` is set, and `index` moves past
    // a separate value.
    bool take(const QStringList &arguments, qsizetype &index, std::optional<QString> &value, QString &error) const
    {
        const QString &argument = arguments[index];
        QString given;
        if (argument == m_name) {
            if (index + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(m_name);
                return true;
            }
            given = arguments[++index];
        } else if (argument.startsWith(m_name + QLatin1Char('='))) {
            given = argument.mid(m_name.size() + 1);
        } else {
            return false;
        }
        if (value)
            error = QStringLiteral("%1 is given twice").arg(m_name);
        else if (given.isEmpty())
            error = QStringLiteral("%1 needs a value").arg(m_name);
        else
            value = given;
        return true;
    }

private:
    QLatin1String m_name;
};

// An invocation that ignores everything else on the line.
Invocation only(Command command)
{
    Invocation invocation;
    invocation.command = command;
    return invocation;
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
    const ValueOption port(QLatin1String("--port"));
    const ValueOption dfuPath(QLatin1String("--dfu-path"));
    const ValueOption logFile(QLatin1String("--log-file"));
    Invocation invocation;
    std::optional<Command> command;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        QString error;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return only(Command::help);
        if (argument == QLatin1String("--version"))
            return only(Command::version);
        if (argument == QLatin1String("--json"))
            invocation.json = true;
        else if (argument == QLatin1String("--yes") || argument == QLatin1String("-y"))
            invocation.yes = true;
        else if (argument == QLatin1String("--details"))
            invocation.details = true;
        else if (port.take(arguments, i, invocation.port, error) || dfuPath.take(arguments, i, invocation.dfuPath, error)
                 || logFile.take(arguments, i, invocation.logFile, error)) {
            if (!error.isEmpty())
                return UsageError{error};
        } else if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-"))
            return UsageError{QStringLiteral("unknown option %1").arg(argument)};
        else if (command)
            return UsageError{QStringLiteral("unexpected argument %1").arg(argument)};
        else if (!(command = commandNamed(argument)))
            return UsageError{QStringLiteral("unknown command %1").arg(argument)};
    }

    if (!command)
        return UsageError{QStringLiteral("no command given")};
    invocation.command = *command;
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
