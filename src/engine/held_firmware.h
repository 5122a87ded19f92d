#pragma once

#include "engine/firmware_source.h"
#include "platform/native_path.h"
#include "platform/temp_directory.h"
#include "state/scope.h"

#include <QCoroTask>
#include <QDateTime>

#include <memory>
#include <optional>

class Cancellation;
class FileDownloader;
class FileRemover;
namespace state {
class Console;
}

// One checked firmware file for one attempt or for a run over many Zarvos: downloaded from the
// maker's server or copied from a file of this computer, into a folder of its own that only this
// user may enter, and removed with that folder when the holder goes (a folder left by a process
// that was killed is removed by the next one that makes such a folder).
class HeldFirmware
{
public:
    struct Services
    {
        std::shared_ptr<state::Console> console;
        std::shared_ptr<FileDownloader> downloader;
        std::shared_ptr<TempDirectory> temp;
        std::shared_ptr<FileRemover> remover;
    };
    static Services servicesOf(state::Scope &scope);

    explicit HeldFirmware(Services services);
    ~HeldFirmware();
    HeldFirmware(const HeldFirmware &) = delete;
    HeldFirmware &operator=(const HeldFirmware &) = delete;

    // Copies `source`, or downloads the newest firmware, and checks it. On success the new file is
    // held and the one held before goes; else the one held before stays and the problem is
    // answered. Throws Stopped when `stop` is cancelled meanwhile; nothing new is left then.
    QCoro::Task<std::optional<FirmwareProblem>> obtain(std::optional<NativePath> source,
                                                       std::shared_ptr<const Cancellation> stop, Digest digest);

    const std::optional<FirmwareFile> &file() const { return m_file; }
    // When the file held was obtained.
    const QDateTime &obtainedAt() const { return m_obtainedAt; }

private:
    void release(PrivateDirectory &directory, const QString &path);

    Services m_services;
    std::optional<FirmwareFile> m_file;
    PrivateDirectory m_directory;
    QDateTime m_obtainedAt;
};
