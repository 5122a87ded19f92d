// zarvo-cli's command line through parseArguments; NUL bytes separate the arguments, each read
// as UTF-8. Invariants: what is read was on the line (the command word, each flag, each value
// after its option or its "=", after two dashes or one); --yes, --all and --port only for update,
// --json not for notes, --refresh-every only for the station and never with --firmware; an
// invocation written back as a command line, values joined or separate, reads the same; --help
// in front wins over anything, --help after a valid line too; a usage error is one line when the
// arguments are.
#include "fuzz_check.h"
#include "targets.h"

#include "cli/arguments.h"

#include <algorithm>

namespace {

using cli::Command;
using cli::Invocation;
using cli::UsageError;

QStringList argumentsIn(QByteArrayView data)
{
    QStringList arguments;
    if (data.isEmpty())
        return arguments;
    for (qsizetype from = 0;;) {
        const qsizetype end = data.indexOf('\0', from);
        arguments.append(QString::fromUtf8(data.sliced(from, (end < 0 ? data.size() : end) - from)));
        if (end < 0)
            return arguments;
        from = end + 1;
    }
}

bool same(const Invocation &a, const Invocation &b)
{
    return a.command == b.command && a.json == b.json && a.yes == b.yes && a.port == b.port && a.logFile == b.logFile
           && a.all == b.all && a.firmwareFile == b.firmwareFile && a.reportFile == b.reportFile
           && a.refreshMinutes == b.refreshMinutes;
}

// The option on the line, as "--name" or, a word after one dash being a long option too, "-name";
// a short name ("h", "y") is read after either as well.
bool given(const QStringList &arguments, const QString &name)
{
    return arguments.contains(QStringLiteral("--") + name) || arguments.contains(QStringLiteral("-") + name);
}

bool readsAs(const QStringList &arguments, const Invocation &expected)
{
    const auto parsed = cli::parseArguments(arguments);
    return std::holds_alternative<Invocation>(parsed) && same(std::get<Invocation>(parsed), expected);
}

bool onlyCommand(const Invocation &invocation, Command command)
{
    Invocation plain;
    plain.command = command;
    return same(invocation, plain);
}

// "--port VALUE" or "--port=VALUE" somewhere on the line, or the same after one dash.
bool givenAsValue(const QStringList &arguments, const QString &name, const QString &value)
{
    for (const QString &option : {QStringLiteral("--") + name, QStringLiteral("-") + name}) {
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            if ((arguments[i] == option && i + 1 < arguments.size() && arguments[i + 1] == value)
                || arguments[i] == option + QLatin1Char('=') + value)
                return true;
        }
    }
    return false;
}

// The invocation as a command line.
QStringList writtenBack(const Invocation &invocation, bool joinedValues)
{
    QStringList arguments{commandName(invocation.command)};
    if (invocation.json)
        arguments << QStringLiteral("--json");
    if (invocation.yes)
        arguments << QStringLiteral("--yes");
    if (invocation.all)
        arguments << QStringLiteral("--all");
    const auto value = [&](const QString &option, const std::optional<QString> &given) {
        if (given && joinedValues)
            arguments << option + QLatin1Char('=') + *given;
        else if (given)
            arguments << option << *given;
    };
    value(QStringLiteral("--port"), invocation.port);
    value(QStringLiteral("--log-file"), invocation.logFile);
    value(QStringLiteral("--firmware"), invocation.firmwareFile);
    value(QStringLiteral("--report"), invocation.reportFile);
    if (invocation.refreshMinutes)
        value(QStringLiteral("--refresh-every"), QString::number(*invocation.refreshMinutes));
    return arguments;
}

void checkInvocation(const QStringList &arguments, const Invocation &invocation)
{
    if (invocation.command == Command::help) {
        FUZZ_CHECK(given(arguments, QStringLiteral("help")) || given(arguments, QStringLiteral("h")));
        FUZZ_CHECK(onlyCommand(invocation, Command::help));
        return;
    }
    if (invocation.command == Command::version) {
        FUZZ_CHECK(given(arguments, QStringLiteral("version")));
        FUZZ_CHECK(onlyCommand(invocation, Command::version));
        return;
    }
    FUZZ_CHECK(arguments.contains(commandName(invocation.command)));
    if (invocation.json)
        FUZZ_CHECK(given(arguments, QStringLiteral("json")) && invocation.command != Command::notes);
    if (invocation.yes)
        FUZZ_CHECK((given(arguments, QStringLiteral("yes")) || given(arguments, QStringLiteral("y")))
                   && invocation.command == Command::update);
    if (invocation.all)
        FUZZ_CHECK(given(arguments, QStringLiteral("all")) && invocation.command == Command::update && !invocation.port
                   && !invocation.dfuPath);
    if (invocation.port) {
        FUZZ_CHECK(invocation.command == Command::update && !invocation.port->isEmpty());
        FUZZ_CHECK(givenAsValue(arguments, QStringLiteral("port"), *invocation.port));
    }
    for (const auto &[name, value] : {std::pair{"log-file", &invocation.logFile}, std::pair{"firmware", &invocation.firmwareFile},
                                      std::pair{"report", &invocation.reportFile}}) {
        if (*value) {
            FUZZ_CHECK(!(*value)->isEmpty());
            FUZZ_CHECK(givenAsValue(arguments, QLatin1String(name), **value));
        }
    }
    if (invocation.refreshMinutes)
        FUZZ_CHECK(*invocation.refreshMinutes > 0 && invocation.command == Command::station && !invocation.firmwareFile);
    FUZZ_CHECK(readsAs(writtenBack(invocation, true), invocation));
    FUZZ_CHECK(readsAs(writtenBack(invocation, false), invocation));
    Invocation help;
    help.command = Command::help;
    FUZZ_CHECK(readsAs(arguments + QStringList{QStringLiteral("--help")}, help));
}

} // namespace

void fuzz::cliArguments(QByteArrayView data)
{
    const QStringList arguments = argumentsIn(data);
    const auto parsed = cli::parseArguments(arguments);
    if (const auto *invocation = std::get_if<Invocation>(&parsed)) {
        checkInvocation(arguments, *invocation);
    } else {
        const QString &text = std::get<UsageError>(parsed).text;
        FUZZ_CHECK(!text.isEmpty());
        const bool argumentsOnOneLine = std::none_of(arguments.begin(), arguments.end(), [](const QString &argument) {
            return argument.contains(QLatin1Char('\n')) || argument.contains(QLatin1Char('\r'));
        });
        if (argumentsOnOneLine)
            FUZZ_CHECK(!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')));
    }
    Invocation help;
    help.command = Command::help;
    FUZZ_CHECK(readsAs(QStringList{QStringLiteral("--help")} + arguments, help));
}
