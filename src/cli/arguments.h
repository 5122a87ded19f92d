#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace cli {

enum class Command {
    list,
    update,
    notes,
    station, // updates each Zarvo as it is plugged in, until interrupted
    help,
    version,
};

// A command line that makes sense: the command and the options it was given.
struct Invocation
{
    Command command = Command::help;
    bool json = false;
    bool yes = false;
    bool details = false; // update: a report for a person asking for help, on failure
    std::optional<QString> port;
    std::optional<QString> dfuPath; // update: the boot loader at this USB path ("1-1.4")
    std::optional<QString> logFile;
    bool all = false;                    // update: every Zarvo plugged in, one after another
    std::optional<QString> firmwareFile; // update, station: flash this file, no download
    std::optional<QString> reportFile;   // update, station: a JSON line per device appended here
    std::optional<int> refreshMinutes;   // station: download the firmware again when this old
};

// Why a command line makes no sense, in one line for standard error.
struct UsageError
{
    QString text;
};

// Reads the arguments that follow the program's name. Pure: no output, no Qt GUI.
std::variant<Invocation, UsageError> parseArguments(const QStringList &arguments);

// The word that names `command` on the command line; empty for --help and --version.
QString commandName(Command command);

// What --help prints.
QString helpText();
// What --version prints.
QString versionText();

} // namespace cli
