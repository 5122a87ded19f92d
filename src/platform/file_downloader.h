#pragma once

#include "state/scope.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Cancellation;
class Network;
class QIODevice;

// Where one file goes: a path on the maker's server, stored under a name in a directory.
struct DownloadRequest
{
    QString absolutePath; // "/files/..."
    QString directory;
    QString fileName;
    std::shared_ptr<const Cancellation> cancellation; // when given, breaks the download off
    // When given, the whole file must pass it before it takes its name: it reads the file and
    // answers why it refuses it, if it does.
    std::function<std::optional<QString>(QIODevice &file)> check;
};

// The final status of a download. Only `complete` means the file is in place.
enum class DownloadStatus {
    complete,
    httpError,    // the server answered with a status other than 2xx
    interrupted,  // the body ended before its announced length, or the connection broke
    timedOut,     // no bytes for the transfer timeout
    networkError, // no connection, or a certificate that does not verify
    fileError,    // the file could not be written or moved into place
    cancelled,    // broken off through the request's cancellation
    rejected,     // the whole file came but failed the request's check
};

// How a download ended: its final status and, for a file error or a rejected file, why.
struct DownloadResult
{
    DownloadStatus status;
    QString detail;
    bool noRoom = false; // a file error on a disk that is full or read-only
};

// Fetches one file from the maker's web server into a directory.
class FileDownloader
{
public:
    virtual ~FileDownloader() = default;

    // Completes with the final status once the request has ended.
    virtual QCoro::Task<DownloadResult> download(DownloadRequest request) = 0;
    // The directory joined with the file name by the platform's path rules.
    virtual QString filePath(const DownloadRequest &request) const = 0;
};

// Streams the body into a private temporary file beside the target and renames it into place
// only when the whole body arrived, so a name planted in a shared directory is never written
// through and a broken download leaves nothing behind.
class QtFileDownloader : public FileDownloader
{
public:
    static constexpr std::chrono::milliseconds defaultTransferTimeout{30'000};

    explicit QtFileDownloader(std::shared_ptr<Network> network,
                              std::chrono::milliseconds transferTimeout = defaultTransferTimeout);

    QCoro::Task<DownloadResult> download(DownloadRequest request) override;
    QString filePath(const DownloadRequest &request) const override;

private:
    std::shared_ptr<Network> m_network;
    std::chrono::milliseconds m_transferTimeout;
};

extern const state::Provider<FileDownloader> fileDownloaderProvider;
