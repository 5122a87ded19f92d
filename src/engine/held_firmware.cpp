/*
 * Fetches firmware into a fresh private directory and swaps it for the held file only after the
 * fetch has succeeded. The old file and its folder go to the remover at that swap or at
 * destruction, while a scope guard covers the new folder until then. The obtain coroutine uses
 * members across its awaits, so the holder must outlive the task.
 */
#include "engine/held_firmware.h"

#include "platform/cancellation.h"
#include "platform/file_downloader.h"
#include "platform/file_remover.h"
#include "state/console.h"

#include <QDir>
#include <QScopeGuard>

HeldFirmware::Services HeldFirmware::servicesOf(state::Scope &scope)
{
    return Services{scope.shared(state::consoleProvider), scope.shared(fileDownloaderProvider),
                    scope.shared(tempDirectoryProvider), scope.shared(fileRemoverProvider)};
}

HeldFirmware::HeldFirmware(Services services)
    : m_services(std::move(services))
{
}

HeldFirmware::~HeldFirmware()
{
    if (m_file)
        release(m_directory, m_file->path);
}

void HeldFirmware::release(PrivateDirectory &directory, const QString &path)
{
    // The guard in obtain passes an empty path, as no file is held yet; then only the claim and
    // the folder are dealt with.
    if (!path.isEmpty())
        m_services.remover->remove(path);
    // Let go of first: on Windows the claim is a file held open in the folder, which keeps the
    // folder from being removed.
    directory.claim.reset();
    if (!directory.path.isEmpty())
        m_services.remover->removeDirectory(directory.path);
}

QCoro::Task<std::optional<FirmwareProblem>> HeldFirmware::obtain(std::optional<NativePath> source,
                                                                 std::shared_ptr<const Cancellation> stop, Digest digest)
{
    const Services &services = m_services;
    state::Console &console = *services.console;
    PrivateDirectory directory = services.temp->makePrivateDirectory(QStringLiteral("zarvo"));
    if (directory.path.isEmpty()) {
        const QString cause = QStringLiteral("Could not make a directory for the download in %1: %2")
                                  .arg(services.temp->path(), directory.error);
        console.line(cause);
        co_return FirmwareProblem{ErrorType::update, cause, directory.noRoom ? LocalProblem::noRoom : LocalProblem::none};
    }
    // Whatever ends this before the file is held (a problem, a stop) leaves nothing behind.
    auto removeNew = qScopeGuard([&] { release(directory, QString()); });

    // Not a conditional expression: g++ 12 destroys its awaited result twice.
    FirmwareResult result = FirmwareProblem{};
    if (source)
        result = co_await copyFirmware(console, *source, directory.path, stop);
    else
        result = co_await downloadFirmware(*services.downloader, console, directory.path, stop, digest);
    // Once stop is cancelled, neither a file nor a problem is answered, even if the fetch has
    // finished; the throw unwinds through the guard, which releases the new folder.
    if (stop && stop->isCancelled())
        throw Stopped();
    if (const auto *problem = std::get_if<FirmwareProblem>(&result))
        co_return *problem;

    removeNew.dismiss();
    // Must come before the assignments below, which overwrite the old path and claim that release
    // needs.
    if (m_file)
        release(m_directory, m_file->path);
    m_file = std::get<FirmwareFile>(result);
    m_directory = std::move(directory);
    m_obtainedAt = QDateTime::currentDateTimeUtc();
    co_return std::nullopt;
}
