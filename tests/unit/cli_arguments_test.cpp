// Risk: a command line read wrongly: an option lost, taken for another command, accepted where it
// does nothing (--port for list), a value swallowed or missing, a usage error that passes as a
// command or a command that passes as a usage error; and --help that names the wrong exit codes,
// or other commands for an option than those that take it.
#include "cli/arguments.h"
#include "support/case_table.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using case_table::PrintTo;
using cli::Command;
using cli::Invocation;
using cli::UsageError;

// Feeds argument lists to cli::parseArguments and compares the outcome with a table, then holds
// the text of cli::helpText to the parser's behaviour. A row describes either a command with its
// options or the exact text of a usage error, and a non-empty error decides which of the two is
// checked. The help tests work the other way round: they read the option list out of the help
// text, try each option with each command and expect the parser to accept or refuse just as the
// help says.
struct Case
{
    const char *name;
    QStringList arguments;
    // Either what is read...
    Command command = Command::help;
    // The defaults are expectations too: a row that leaves a flag out still requires the parser to
    // report it as false, so an option that sets a second flag by mistake fails the row.
    bool json = false;
    bool yes = false;
    bool details = false;
    // Unset means the option was not given, which differs from an empty string: a parser that
    // returned an empty port for a plain "update" would fail the comparison.
    std::optional<QString> port;
    std::optional<QString> logFile;
    bool all = false;
    std::optional<QString> firmwareFile;
    std::optional<QString> reportFile;
    // Holds the converted number, so "--refresh-every 30" is expected as 30; "0" and "soon" never
    // get this far, as their rows expect a usage error.
    std::optional<int> refreshMinutes;
    // ...or the usage error it makes.
    QString error;
};

class ArgumentTable : public testing::TestWithParam<Case>
{
};

// The whole command line is judged by one parse. The held alternative of the variant is asserted
// before std::get takes it out, since std::get throws on the wrong one and would hide which row
// went wrong in what way.
TEST_P(ArgumentTable, ReadsTheCommandLine)
{
    const Case &c = GetParam();
    const std::variant<Invocation, UsageError> parsed = cli::parseArguments(c.arguments);
    if (!c.error.isEmpty()) {
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << "read as a command";
        EXPECT_EQ(std::get<UsageError>(parsed).text, c.error);
        // An error row leaves the command fields at their defaults, and there is no Invocation to
        // compare them with.
        return;
    }
    // The streamed text is evaluated only when the assertion fails, and then the variant holds the
    // UsageError, so this std::get cannot throw.
    ASSERT_TRUE(std::holds_alternative<Invocation>(parsed)) << std::get<UsageError>(parsed).text.toStdString();
    const Invocation &invocation = std::get<Invocation>(parsed);
    EXPECT_EQ(invocation.command, c.command);
    EXPECT_EQ(invocation.json, c.json);
    EXPECT_EQ(invocation.yes, c.yes);
    EXPECT_EQ(invocation.details, c.details);
    EXPECT_EQ(invocation.port, c.port);
    EXPECT_EQ(invocation.logFile, c.logFile);
    EXPECT_EQ(invocation.all, c.all);
    EXPECT_EQ(invocation.firmwareFile, c.firmwareFile);
    EXPECT_EQ(invocation.reportFile, c.reportFile);
    EXPECT_EQ(invocation.refreshMinutes, c.refreshMinutes);
}

// Designated initialisers must follow the order of the fields in Case, and each name must be
// unique because it becomes part of the test's name. Several rows fix the left-to-right reading:
// "--help bogus" is help because help comes first, while "--bogus --help" is an error because the
// unknown option does. An option that needs a value takes the next argument whatever it looks
// like, so "--port --json" gives the port "--json" and leaves json false.
INSTANTIATE_TEST_SUITE_P(
    Lines, ArgumentTable,
    testing::Values(
        Case{.name = "List", .arguments = {"list"}, .command = Command::list},
        Case{.name = "ListJson", .arguments = {"list", "--json"}, .command = Command::list, .json = true},
        Case{.name = "OptionsBeforeTheCommand",
             .arguments = {"--json", "--log-file", "/tmp/z.log", "list"},
             .command = Command::list,
             .json = true,
             .logFile = "/tmp/z.log"},
        Case{.name = "UpdateWithEverything",
             .arguments = {"update", "--port", "/dev/ttyACM1", "--json", "--yes", "--log-file=run.log", "--details"},
             .command = Command::update,
             .json = true,
             .yes = true,
             .details = true,
             .port = "/dev/ttyACM1",
             .logFile = "run.log"},
        Case{.name = "UpdateShortYesAndPortWithEquals",
             .arguments = {"update", "-y", "--port=COM3"},
             .command = Command::update,
             .yes = true,
             .port = "COM3"},
        Case{.name = "PortValueThatLooksLikeAnOption",
             .arguments = {"update", "--port", "--json"},
             .command = Command::update,
             .port = "--json"},
        Case{.name = "Notes", .arguments = {"notes"}, .command = Command::notes},
        Case{.name = "NotesWithLog", .arguments = {"notes", "--log-file", "n.log"}, .command = Command::notes, .logFile = "n.log"},
        Case{.name = "Help", .arguments = {"--help"}, .command = Command::help},
        Case{.name = "ShortHelpAfterACommand", .arguments = {"update", "-h"}, .command = Command::help},
        Case{.name = "HelpWinsOverWhatFollows", .arguments = {"--help", "bogus"}, .command = Command::help},
        Case{.name = "Version", .arguments = {"--version"}, .command = Command::version},
        Case{.name = "Nothing", .arguments = {}, .error = "no command given"},
        Case{.name = "OptionsButNoCommand", .arguments = {"--json"}, .error = "no command given"},
        Case{.name = "UnknownCommand", .arguments = {"flash"}, .error = "unknown command flash"},
        Case{.name = "UnknownOption", .arguments = {"list", "--verbose"}, .error = "unknown option --verbose"},
        Case{.name = "ErrorBeforeHelp", .arguments = {"--bogus", "--help"}, .error = "unknown option --bogus"},
        Case{.name = "TwoCommands", .arguments = {"list", "update"}, .error = "unexpected argument update"},
        Case{.name = "PortWithoutValue", .arguments = {"update", "--port"}, .error = "--port needs a value"},
        Case{.name = "PortEmpty", .arguments = {"update", "--port="}, .error = "--port needs a value"},
        Case{.name = "LogFileWithoutValue", .arguments = {"list", "--log-file"}, .error = "--log-file needs a value"},
        Case{.name = "PortTwice",
             .arguments = {"update", "--port", "a", "--port", "b"},
             .error = "--port is given twice"},
        Case{.name = "PortForList",
             .arguments = {"list", "--port", "/dev/ttyACM0"},
             .error = "--port does not go with list; it is for update"},
        Case{.name = "DetailsForList",
             .arguments = {"list", "--details"},
             .error = "--details does not go with list; it is for update"},
        Case{.name = "YesForNotes", .arguments = {"notes", "--yes"}, .error = "--yes does not go with notes; it is for update"},
        Case{.name = "JsonForNotes",
             .arguments = {"notes", "--json"},
             .error = "--json does not go with notes; it is for list, update and station"},
        Case{.name = "UpdateAllFromAFileWithAReport",
             .arguments = {"update", "--all", "--firmware", "Zarvo.dfu", "--report=shop.jsonl", "--yes"},
             .command = Command::update,
             .yes = true,
             .all = true,
             .firmwareFile = "Zarvo.dfu",
             .reportFile = "shop.jsonl"},
        Case{.name = "Station",
             .arguments = {"station", "--json", "--refresh-every", "30", "--report", "line.jsonl"},
             .command = Command::station,
             .json = true,
             .reportFile = "line.jsonl",
             .refreshMinutes = 30},
        Case{.name = "StationFromAFile",
             .arguments = {"station", "--firmware", "Zarvo.dfu"},
             .command = Command::station,
             .firmwareFile = "Zarvo.dfu"},
        Case{.name = "AllForStation", .arguments = {"station", "--all"}, .error = "--all does not go with station; it is for update"},
        Case{.name = "AllWithAPort",
             .arguments = {"update", "--all", "--port", "/dev/ttyACM0"},
             .error = "--all updates every Zarvo; it does not go with --port"},
        Case{.name = "AllWithABootLoaderPath",
             .arguments = {"update", "--all", "--dfu-path", "1-2"},
             .error = "--all updates every Zarvo; it does not go with --dfu-path"},
        Case{.name = "AllWithDetails",
             .arguments = {"update", "--all", "--details"},
             .error = "--details is for one update; it does not go with --all"},
        Case{.name = "YesForStation", .arguments = {"station", "--yes"}, .error = "--yes does not go with station; it is for update"},
        Case{.name = "FirmwareForList",
             .arguments = {"list", "--firmware", "Zarvo.dfu"},
             .error = "--firmware does not go with list; it is for update and station"},
        Case{.name = "ReportForNotes",
             .arguments = {"notes", "--report", "r.jsonl"},
             .error = "--report does not go with notes; it is for update and station"},
        Case{.name = "RefreshForUpdate",
             .arguments = {"update", "--all", "--refresh-every", "5"},
             .error = "--refresh-every does not go with update; it is for station"},
        Case{.name = "RefreshWithAFile",
             .arguments = {"station", "--firmware", "Zarvo.dfu", "--refresh-every", "5"},
             .error = "--refresh-every downloads the firmware again; it does not go with --firmware"},
        Case{.name = "RefreshNotANumber",
             .arguments = {"station", "--refresh-every", "soon"},
             .error = "--refresh-every needs a whole number of minutes, 1 or more"},
        Case{.name = "RefreshZero",
             .arguments = {"station", "--refresh-every=0"},
             .error = "--refresh-every needs a whole number of minutes, 1 or more"},
        Case{.name = "FirmwareTwice",
             .arguments = {"update", "--firmware", "a.dfu", "--firmware", "b.dfu"},
             .error = "--firmware is given twice"}),
    case_table::ByName());

// --help and the check read one table: each option goes with the commands its help names (every
// command when it names none), and a refusal names the same ones.
TEST(Help, NamesTheCommandsThatTakeEachOption)
{
    // A command added to the parser must be added here and to both alternations in the pattern
    // below, or its options are not tried with it.
    const QStringList commands{"list", "update", "notes", "station"};
    const QString help = cli::helpText();
    // Keeps the text after the "Options:" heading up to the first blank line, so that other
    // sections of the help cannot be taken for options.
    const QString options = help.section("Options:\n", 1).section("\n\n", 0, 0);
    // Group 1 is the option's name, group 2 its value placeholder with the leading space, group 3
    // the commands before the colon. A line such as "  --name VALUE  list, update: text" gives
    // "name", " VALUE" and "list, update"; without a command list group 3 is empty.
    static const QRegularExpression entry(R"(^  --([a-z-]+)( [A-Z]+)?(?:, -[a-z])?\s+(?:((?:list|update|notes|station)(?:, (?:list|update|notes|station))*): )?)",
                                          QRegularExpression::MultilineOption);
    QStringList read;
    for (QRegularExpressionMatchIterator it = entry.globalMatch(options); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        if (name == "help" || name == "version") // commands of their own
            continue;
        // Splitting an empty string would give a list with one empty entry, which would pass for a
        // named command; the empty list stands for every command.
        const QStringList named = match.captured(3).isEmpty() ? QStringList() : match.captured(3).split(", ");
        for (const QString &command : commands) {
            // Each option is tried alone with one command, so rules about pairs, such as --all
            // with --port, cannot cause the refusal.
            QStringList line{command, "--" + name};
            // An option with a placeholder needs a value, or the parser would complain about that
            // instead. "x" does for the others, but --refresh-every accepts only a whole number
            // from 1 up.
            if (!match.captured(2).isEmpty())
                line.append(name == "refresh-every" ? "5" : "x");
            const auto parsed = cli::parseArguments(line);
            // An accepted line gives an empty string, so both branches below can compare plain
            // text.
            const QString refusal = std::holds_alternative<UsageError>(parsed) ? std::get<UsageError>(parsed).text : QString();
            if (named.isEmpty() || named.contains(command)) {
                EXPECT_EQ(refusal, QString()) << line.join(' ').toStdString();
            } else {
                QStringList listed = named;
                // There is a last entry to take, because an empty list went into the branch above.
                // For "list, update, station" the rest is joined to "list, update" and the
                // sentence ends in "list, update and station"; a single "update" stands by itself.
                const QString last = listed.takeLast();
                const QString those = listed.isEmpty() ? last : listed.join(", ") + " and " + last;
                EXPECT_EQ(refusal, "--" + name + " does not go with " + command + "; it is for " + those);
            }
        }
        read.append(name);
    }
    // Guards the loop itself: if the pattern matched nothing, or missed an entry, the checks above
    // would be skipped silently. The order is that of the help text, so moving an option there
    // means moving it here.
    EXPECT_EQ(read, (QStringList{"port", "dfu-path", "all", "firmware", "report", "refresh-every", "yes", "json",
                                 "details", "log-file"}))
        << options.toStdString();
}

// Each fragment holds the code with its column spacing and the start of its meaning, so a code
// given to another outcome or a changed layout fails, while the rest of the wording may change.
TEST(Help, NamesEveryExitCodeAndTheWindowsNote)
{
    const QString help = cli::helpText();
    for (const char *line : {"  0    done", "  1    an unexpected failure", "  2    no Zarvo found", "  3    no internet",
                             "  4    the update failed", "  5    another Zarvo Updater", "  64   a usage error",
                             "  65   the --firmware file", "  130  interrupted"})
        EXPECT_TRUE(help.contains(QLatin1String(line))) << line;
    EXPECT_TRUE(help.contains(QLatin1String("Windows: the update flashes at once")));
    EXPECT_TRUE(help.contains(QLatin1String("/files/drivers/ZarvoDriverPackage.zip")));
}

} // namespace
