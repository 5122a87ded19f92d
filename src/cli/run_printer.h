#pragma once

#include "cli/command_io.h"
#include "cli/progress_printer.h"
#include "engine/update_run.h"

#include <QJsonObject>

#include <memory>

namespace cli {

// Follows a run over many Zarvos on standard output: for each Zarvo a line as it begins, its
// progress and a line as it ends; what was left alone and why; and the count that ends the run.
// With --json, one event a line, each naming its Zarvo ("port", "path", "serial"), and a
// `summary` event last. An interrupted run says on standard error what finishes the job.
class RunPrinter : public RunObserver
{
public:
    static std::unique_ptr<RunPrinter> make(Io &io, bool json);

    // A failure before any Zarvo was taken up (no firmware, no Zarvo): said on standard error, and
    // with --json as an `error` event too. `kind` names it as the error kinds are named.
    virtual void failure(const QString &kind, const QString &cause) = 0;
    // The run's count; with --json the `summary` event, which ends the stream.
    virtual void summary(const StationBook::Tally &tally) = 0;
};

// A run that ends before its Zarvos: the failure, then the count, which ends the stream. Returns
// `code`.
int endEarly(RunPrinter &printer, int code, const QString &kind, const QString &cause);

// A failure of a command before its work began, with --json also as an `error` event on standard
// output, so that a script reading the events learns why there are none.
void printFailure(Io &io, bool json, const QString &kind, const QString &cause);

} // namespace cli
