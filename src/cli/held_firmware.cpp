/*
 * Fetches the firmware into a private directory, by copy or by download, and owns that directory
 * until a newer file replaces it or the object is destroyed. Both obtain and refresh go through
 * fetch, which swaps the held file only after the new one is complete, so a failed refresh leaves
 * the earlier file usable. A problem ends the command in obtain, while refresh reports it and lets
 * the run go on. The file may be asked for only after a fetch has succeeded.
 */
#include "cli/held_firmware.h"

#include "cli/exit_codes.h"
#include "cli/printable.h"
#include "platform/cancellation.h"
#include "platform/file_downloader.h"
#include "platform/file_remover.h"
#include "platform/temp_directory.h"
#include "state/console.h"

#include <QDir>

namespace cli {

HeldFirmware::HeldFirmware(state::Scope &scope)
    : m_scope(scope)
    , m_remover(scope.shared(fileRemoverProvider))
{
}

HeldFirmware::~HeldFirmware()
{
    // Nothing is held until a fetch has succeeded, so there may be nothing to remove.
    if (m_file)
        release(m_directory, m_file->path);
}

// Removes the file before the directory around it; an empty string for either skips that step.
void HeldFirmware::release(const QString &directory, const QString &path)
{
    if (!path.isEmpty())
        m_remover->remove(path);
    if (!directory.isEmpty())
        m_remover->removeDirectory(directory);
}

QCoro::Task<std::optional<FirmwareProblem>> HeldFirmware::fetch(const std::optional<QString> &source,
                                                                 Interruption &interruption)
{
    state::Console &console = m_scope.read(state::consoleProvider);
    TempDirectory &temp = m_scope.read(tempDirectoryProvider);
    const PrivateDirectory directory = temp.makePrivateDirectory(QStringLiteral("zarvo"));
    if (directory.path.isEmpty()) {
        const QString cause = QStringLiteral("Could not make a directory for the firmware in %1: %2").arg(temp.path(), directory.error);
        console.line(cause);
        co_return FirmwareProblem{ErrorType::update, cause, directory.noRoom ? LocalProblem::noRoom : LocalProblem::none};
    }

    // Starts out as a problem and is overwritten by whichever branch runs.
    FirmwareResult result = FirmwareProblem{};
    if (source) {
        result = copyFirmware(console, *source, directory.path);
    } else {
        // The download breaks off when the user interrupts.
        auto cancellation = std::make_shared<Cancellation>();
        QObject::connect(&interruption, &Cancellation::cancelled, cancellation.get(), &Cancellation::cancel);
        // The connection catches only an interruption still to come, so one that has already
        // happened is passed on by hand.
        if (interruption.check())
            cancellation->cancel();
        result = co_await downloadFirmware(m_scope.read(fileDownloaderProvider), console, directory.path, cancellation,
                                           Digest::sha256);
    }
    if (const auto *problem = std::get_if<FirmwareProblem>(&result)) {
        // A problem carries no path, so the file's path is rebuilt from its fixed name.
        release(directory.path, QDir(directory.path).filePath(firmwareFileName));
        co_return *problem;
    }
    // The earlier file is released only once the new one is in hand, and before the members that
    // say where it lies are overwritten.
    if (m_file)
        release(m_directory, m_file->path);
    m_file = std::get<FirmwareFile>(result);
    m_directory = directory.path;
    m_obtainedAt = QDateTime::currentDateTimeUtc();
    co_return std::nullopt;
}

QCoro::Task<std::optional<int>> HeldFirmware::obtain(const Invocation &invocation, Io &io, Interruption &interruption)
{
    const std::optional<FirmwareProblem> problem = co_await fetch(invocation.firmwareFile, interruption);
    if (!problem)
        co_return std::nullopt;
    // Once the user has interrupted, the problem is put down to that, whatever its kind, and the
    // code is 130.
    if (interruption.check()) {
        io.err << "Interrupted before any Zarvo was touched.\n";
        io.err.flush();
        co_return ExitCode::interrupted;
    }
    io.err << "zarvo-cli: " << printable(problem->cause) << '\n';
    io.err.flush();
    if (problem->kind == ErrorType::noInternet)
        co_return ExitCode::noInternet;
    // The file's own fault; a full disk is not.
    if (invocation.firmwareFile && problem->problem == LocalProblem::none)
        co_return ExitCode::badFirmware;
    co_return ExitCode::unexpected;
}

QCoro::Task<bool> HeldFirmware::refresh(Io &io, Interruption &interruption)
{
    const std::optional<FirmwareProblem> problem = co_await fetch(std::nullopt, interruption);
    // An interrupted download gets no message but still returns false. The time shown belongs to
    // the file still held, since fetch sets it only on success.
    if (problem && !interruption.check()) {
        io.err << "Could not download the firmware again (" << printable(problem->cause)
               << "); going on with the one downloaded at " << m_obtainedAt.toLocalTime().toString(QStringLiteral("HH:mm"))
               << ".\n";
        io.err.flush();
    }
    co_return !problem;
}

} // namespace cli
