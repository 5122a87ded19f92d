#pragma once

#include "cli/arguments.h"
#include "cli/interruption.h"
#include "cli/io.h"
#include "engine/firmware_source.h"
#include "state/scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <memory>
#include <optional>

class FileRemover;

namespace cli {

// The firmware of a run that updates several Zarvos: downloaded or copied from --firmware once,
// checked, and kept in a folder that only this user may enter until the run ends. Each attempt
// flashes it as it is.
class HeldFirmware
{
public:
    explicit HeldFirmware(state::Scope &scope);
    ~HeldFirmware(); // removes the files and their folders
    HeldFirmware(const HeldFirmware &) = delete;
    HeldFirmware &operator=(const HeldFirmware &) = delete;

    // Copies the invocation's --firmware file, or downloads the newest firmware. Nothing when
    // it has a file, else the exit code to end with, said on standard error.
    QCoro::Task<std::optional<int>> obtain(const Invocation &invocation, Io &io, Interruption &interruption);

    // Downloads the newest firmware again; the file held so far stays when that fails (said on
    // standard error). Whether the new one is held.
    QCoro::Task<bool> refresh(Io &io, Interruption &interruption);

    const FirmwareFile &file() const { return *m_file; }
    // When the file held was obtained.
    const QDateTime &obtainedAt() const { return m_obtainedAt; }

private:
    QCoro::Task<std::optional<FirmwareProblem>> fetch(const std::optional<QString> &source, Interruption &interruption);
    void release(const QString &directory, const QString &path);

    state::Scope &m_scope;
    std::shared_ptr<FileRemover> m_remover;
    std::optional<FirmwareFile> m_file;
    QString m_directory;
    QDateTime m_obtainedAt;
};

} // namespace cli
