/*
 * Turns the words after the program's name into an invocation or the first usage error found, and
 * builds the help and version texts. One static table drives it: its rows are handed to Qt's
 * parser, then read again to copy values into the invocation through member pointers, to reject
 * options the command does not take and to lay out the help. The checks run in a fixed order:
 * syntax, repeated or empty values, the minutes, the command, options against the command, and
 * last options against each other. Some of the last ones rely on the earlier ones having passed.
 */
#include "cli/arguments.h"

#include "errors/errors.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace cli {

namespace {

using namespace Qt::StringLiterals;

// One option of the command line: how it is written, the commands it goes with, where it goes in
// the invocation and what --help says of it. The parser, the check of which command takes which
// option and --help all read this table.
struct Option
{
    QString name;            // the long name, written after "--"
    QString shortName;       // a one-letter name, or none
    QString valueName;       // what --help calls its value; none for a switch
    QList<Command> commands; // the commands it goes with; none named: every one
    QStringList help;        // its lines in --help, after the commands it goes with
    // The member that receives whether the switch was given, so a plain new switch needs only a
    // row in the table. Null for an option with a value, and for help and version, which return
    // before the table is copied.
    bool Invocation::*flag = nullptr;
    // Null for a switch. A valued option that leaves it null has its text read as the minutes of
    // --refresh-every, so only that row may do so.
    std::optional<QString> Invocation::*text = nullptr;
};

// Built on the first call and shared from then on. The row order is the order in --help, and it
// decides which option is named when several have a repeated or empty value.
const QList<Option> &options()
{
    using enum Command;
    static const QList<Option> table{
        {u"port"_s, {}, u"NAME"_s, {update},
         {u"the Zarvo on this serial port; needed when several"_s,
          u"are plugged in. Without it: the only Zarvo found, else a"_s,
          u"Zarvo that waits in its boot loader"_s},
         nullptr, &Invocation::port},
        {u"dfu-path"_s, {}, u"PATH"_s, {update},
         {u"the device that waits in its boot loader at this USB"_s,
          u"path (as list shows it, \"1-1.4\"); needed when several wait"_s},
         nullptr, &Invocation::dfuPath},
        {u"all"_s, {}, {}, {update},
         {u"every Zarvo plugged in, one after another, with one"_s,
          u"download; a line per Zarvo and a summary. Every device in"_s,
          u"an STM32 boot loader (0483:df11) counts as a Zarvo"_s},
         &Invocation::all},
        {u"firmware"_s, {}, u"FILE"_s, {update, station},
         {u"flash this file instead of downloading;"_s,
          u"it is copied to a private folder and checked there first"_s},
         nullptr, &Invocation::firmwareFile},
        {u"report"_s, {}, u"FILE"_s, {update, station},
         {u"append a JSON line per Zarvo to FILE (time,"_s,
          u"port, USB path, serial, firmware SHA-256 and size, outcome,"_s,
          u"cause, seconds)"_s},
         nullptr, &Invocation::reportFile},
        // Read as a number once every value is in.
        {u"refresh-every"_s, {}, u"MINUTES"_s, {station},
         {u"download the firmware again when it is older"_s}},
        {u"yes"_s, u"y"_s, {}, {update},
         {u"do not ask \"Update <port>? [y/N]\" first; needed when"_s,
          u"standard input is not a terminal"_s},
         &Invocation::yes},
        {u"json"_s, {}, {}, {list, update, station},
         {u"JSON on standard output and nothing"_s,
          u"else; update prints one event a line (stage, progress with"_s,
          u"its phase, error with its cause, done); with --all and"_s,
          u"station each event names its Zarvo, a summary ends them"_s},
         &Invocation::json},
        {u"details"_s, {}, {}, {update},
         {u"when it fails, print a report to paste when asking"_s,
          u"for help (versions, the error, the last diagnostic lines)"_s},
         &Invocation::details},
        {u"log-file"_s, {}, u"PATH"_s, {},
         {u"append the program's diagnostic lines to PATH; with PATH -,"_s,
          u"write them to standard error"_s},
         nullptr, &Invocation::logFile},
        // Commands of their own, read before anything else.
        {u"help"_s, u"h"_s, {}, {}, {u"print this help"_s}},
        {u"version"_s, {}, {}, {}, {u"print the version"_s}},
    };
    return table;
}

// An empty value name tells Qt that the option is a switch; with one such as NAME the parser
// demands a value. The description stays empty because --help is laid out from the table instead.
QCommandLineOption parserOption(const Option &option)
{
    QStringList names{option.name};
    if (!option.shortName.isEmpty())
        names.append(option.shortName);
    return QCommandLineOption(names, QString(), option.valueName);
}

// "list, update, station" for --help, "list, update and station" for a usage error.
QString commandList(const QList<Command> &commands, const QString &lastSeparator)
{
    QStringList names;
    for (const Command command : commands)
        names.append(commandName(command));
    // Taken off so that the rest can be joined with commas: for --firmware, "update" is left and
    // gives "update and station". A single command stands alone. The list must not be empty, which
    // both callers check.
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + lastSeparator + last;
}

// The options' part of --help: each option, its value and short name, then from the 20th column
// on the commands it goes with and its text.
QString optionsHelp()
{
    constexpr qsizetype textColumn = 19;
    const QString indent(textColumn, QLatin1Char(' '));
    QString help;
    for (const Option &option : options()) {
        // The head's length decides the layout: "  --firmware FILE" has 17 characters, which with
        // two spaces just fits the 19 and is padded; "  --refresh-every MINUTES" has 25, so its
        // text starts on the next line.
        QString head = QStringLiteral("  --") + option.name;
        if (!option.valueName.isEmpty())
            head += QLatin1Char(' ') + option.valueName;
        if (!option.shortName.isEmpty())
            head += QStringLiteral(", -") + option.shortName;
        // Two spaces at least between the head and the text; a longer head has a line of its own.
        help += head.size() + 2 <= textColumn ? head.leftJustified(textColumn) : head + QLatin1Char('\n') + indent;
        if (!option.commands.isEmpty())
            help += commandList(option.commands, QStringLiteral(", ")) + QStringLiteral(": ");
        help += option.help.join(QLatin1Char('\n') + indent) + QLatin1Char('\n');
    }
    return help;
}

// Help and version are not tried: their names are empty, so an empty word would match them. They
// are reached by their options alone.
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
    // Qt gives unknown names without their dashes, so these are put back by length: x becomes -x,
    // bogus becomes --bogus.
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
        return {QStringLiteral("unknown option %1%2").arg(unknown.first().size() == 1 ? "-" : "--", unknown.first())};
    // Matches the English wording of Qt's message. The captured part is the option with its
    // dashes, which gives "--port needs a value"; any other wording falls through to Qt's own
    // text.
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
    if (const QRegularExpressionMatch match = missing.match(parser.errorText()); match.hasMatch())
        return {QStringLiteral("%1 needs a value").arg(match.captured(1))};
    return {parser.errorText()};
}

} // namespace

// Serves both to recognise a typed command and to name it in messages, so the two cannot differ.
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
    for (const Option &option : options())
        parser.addOption(parserOption(option));
    // parse() hands a failure back, where process() would print it and exit. It takes the first
    // entry for the program's name and skips it, so one is put in front.
    if (!parser.parse(QStringList{QStringLiteral("zarvo-cli")} + arguments))
        return usageErrorOf(parser);
    // Reached only when the line parsed: "list --help" gives the help, "--bogus --help" the
    // unknown option. Help is tested before version and wins when both are given.
    if (parser.isSet(QStringLiteral("help")))
        return only(Command::help);
    if (parser.isSet(QStringLiteral("version")))
        return only(Command::version);

    Invocation invocation;
    std::optional<QString> refreshText;
    for (const Option &option : options()) {
        if (option.flag)
            invocation.*option.flag = parser.isSet(option.name);
        if (option.valueName.isEmpty())
            continue;
        const QStringList values = parser.values(option.name);
        if (values.size() > 1)
            return UsageError{QStringLiteral("--%1 is given twice").arg(option.name)};
        // Qt accepts "--port=" as an empty value, which would otherwise count as a port having
        // been named.
        if (values.size() == 1 && values.first().isEmpty())
            return UsageError{QStringLiteral("--%1 needs a value").arg(option.name)};
        if (values.size() == 1)
            (option.text ? invocation.*option.text : refreshText) = values.first();
    }
    if (refreshText) {
        bool number = false;
        const int minutes = refreshText->toInt(&number);
        // toInt clears the flag for "abc", "1.5" and a number too large for an int; 0 and -5
        // convert and are stopped by the range. It also reads "+5" as 5, hence the separate test
        // of the sign.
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
    for (const Option &option : options()) {
        // Asks the parser, not the invocation, so options without a member there are covered too.
        // "notes --port A" gives "--port does not go with notes; it is for update"; --log-file
        // names no commands and passes with every one.
        if (!option.commands.isEmpty() && !option.commands.contains(*command) && parser.isSet(option.name))
            return UsageError{QStringLiteral("--%1 does not go with %2; it is for %3")
                                  .arg(option.name, commandName(*command), commandList(option.commands, QStringLiteral(" and ")))};
    }
    // Options that go with the command but not with each other.
    if (invocation.dfuPath && invocation.port)
        return UsageError{QStringLiteral("--port and --dfu-path name two devices; give one")};
    // The check above leaves at most one of the two set, so the message names the one that was
    // given.
    if (invocation.all && (invocation.port || invocation.dfuPath))
        return UsageError{QStringLiteral("--all updates every Zarvo; it does not go with %1")
                              .arg(QLatin1String(invocation.port ? "--port" : "--dfu-path"))};
    if (invocation.all && invocation.details)
        return UsageError{QStringLiteral("--details is for one update; it does not go with --all")};
    // The table has let --refresh-every through for station alone, so this concerns a station told
    // both to download anew and to use a local file.
    if (invocation.refreshMinutes && invocation.firmwareFile)
        return UsageError{QStringLiteral("--refresh-every downloads the firmware again; it does not go with --firmware")};
    return invocation;
}

QString helpText()
{
    // The link comes from the error content for a missing driver, not from a copy here. Without an
    // entry or a link the help is still printed, with nothing in the link's place.
    const ErrorMessage *driver = errorContentFor(ErrorType::noDriver);
    const QString driverLink = driver && driver->link() ? *driver->link() : QString();
    // One arg call fills both markers: their numbers follow the order of the arguments, not their
    // place in the text, and a percent sign inside an inserted text is not taken for a marker.
    return QStringLiteral(
               "Usage: zarvo-cli <command> [options]\n"
               "\n"
               "Brings a Tavrin Zarvo to its newest firmware.\n"
               "\n"
               "Commands:\n"
               "  list             the Zarvos on serial ports (port, serial number, USB path),\n"
               "                   and every device waiting in a boot loader, with its USB path\n"
               "  update           restart the Zarvo into its boot loader, download the newest\n"
               "                   firmware and flash it with dfu-util, showing the progress\n"
               "  notes            print the firmware release notes\n"
               "  station          wait for Zarvos and update each one as it is plugged in,\n"
               "                   once per serial number, until Ctrl-C; a line per Zarvo\n"
               "\n"
               "Options:\n"
               "%2"
               "\n"
               "Exit status:\n"
               "  0    done\n"
               "  1    an unexpected failure, or output or a log that could not be written\n"
               "  2    no Zarvo found (none at all, none on the named port, several waiting in\n"
               "       a boot loader without --dfu-path, or the search failed)\n"
               "  3    no internet: the firmware or the release notes could not be fetched\n"
               "  4    the update failed (the cause is in the message); with --all or station:\n"
               "       any Zarvo failed\n"
               "  5    another Zarvo Updater window or command is updating that Zarvo\n"
               "  64   a usage error, or the update was not confirmed\n"
               "  65   the --firmware file cannot be read or flashed (no Zarvo was touched)\n"
               "  130  interrupted (Ctrl-C, SIGTERM, or the terminal closed: SIGHUP); the message\n"
               "       names the command that finishes a Zarvo left in its boot loader\n"
               "\n"
               "Windows: the update flashes at once, with no driver prompt: install the\n"
               "boot-loader driver first, from %1\n")
        .arg(driverLink, optionsHelp());
}

QString versionText()
{
    return QStringLiteral("zarvo-cli %1\n").arg(QLatin1String(ZARVO_VERSION));
}

} // namespace cli
