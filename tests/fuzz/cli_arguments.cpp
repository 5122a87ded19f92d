// zarvo-cli's command line through parseArguments; NUL bytes separate the arguments, each read
// as UTF-8. Invariants: what is read was on the line (the command word, each flag, each value
// after its option or its "="); --yes and --port only for update, --json not for notes; an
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
    return a.command == b.command && a.json == b.json && a.yes == b.yes && a.port == b.port && a.logFile == b.logFile;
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

// "--port VALUE" or "--port=VALUE" somewhere on the line.
bool givenAsValue(const QStringList &arguments, const QString &option, const QString &value)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if ((arguments[i] == option && i + 1 < arguments.size() && arguments[i + 1] == value)
            || arguments[i] == option + QLatin1Char('=') + value)
            return true;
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
    const auto value = [&](const QString &option, const std::optional<QString> &given) {
        if (given && joinedValues)
            arguments << option + QLatin1Char('=') + *given;
        else if (given)
            arguments << option << *given;
    };
    value(QStringLiteral("--port"), invocation.port);
    value(QStringLiteral("--log-file"), invocation.logFile);
    return arguments;
}

void checkInvocation(const QStringList &arguments, const Invocation &invocation)
{
    if (invocation.command == Command::help) {
        FUZZ_CHECK(arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h")));
        FUZZ_CHECK(onlyCommand(invocation, Command::help));
        return;
    }
    if (invocation.command == Command::version) {
        FUZZ_CHECK(arguments.contains(QStringLiteral("--version")));
        FUZZ_CHECK(onlyCommand(invocation, Command::version));
        return;
    }
    FUZZ_CHECK(arguments.contains(commandName(invocation.command)));
    if (invocation.json)
        FUZZ_CHECK(arguments.contains(QStringLiteral("--json")) && invocation.command != Command::notes);
    if (invocation.yes)
        FUZZ_CHECK((arguments.contains(QStringLiteral("--yes")) || arguments.contains(QStringLiteral("-y")))
                   && invocation.command == Command::update);
    if (invocation.port) {
        FUZZ_CHECK(invocation.command == Command::update && !invocation.port->isEmpty());
        FUZZ_CHECK(givenAsValue(arguments, QStringLiteral("--port"), *invocation.port));
    }
    if (invocation.logFile) {
        FUZZ_CHECK(!invocation.logFile->isEmpty());
        FUZZ_CHECK(givenAsValue(arguments, QStringLiteral("--log-file"), *invocation.logFile));
    }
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
