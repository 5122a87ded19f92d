#pragma once

#include "state/console.h"
#include "state/scope.h"

#include <QFile>
#include <QString>

#include <memory>

namespace cli {

// Where the engine's console lines go on the command line: to the log file when one was asked
// for ("-": standard error), else nowhere, since standard output belongs to the results.
class ConsoleLog
{
public:
    ConsoleLog() = default; // no file
    // Opens `path` for appending, or standard error for "-"; nothing, with `error` set, when it
    // cannot be opened.
    static std::shared_ptr<ConsoleLog> open(const QString &path, QString &error);

    void write(const QString &line);
    // Why a line could not be written, once one could not (no later line is tried); else empty.
    const QString &failure() const { return m_failure; }

private:
    std::unique_ptr<QFile> m_file;
    bool m_standardError = false; // most often a terminal: outside text is shown escaped there
    QString m_failure;
};

// The scope's console writes into the log; the commands read the log through this provider.
extern const state::Provider<ConsoleLog> consoleLogProvider;

// Makes `log` the scope's console log and the scope's console write into it. Before either is read.
void installConsoleLog(state::Scope &scope, std::shared_ptr<ConsoleLog> log);

} // namespace cli
