#pragma once

#include "state/scope.h"

#include <QString>

#include <memory>

class FolderClaim;

// A directory made for one use, or the system's reason it could not be made.
struct PrivateDirectory
{
    QString path;  // empty when it could not be made
    QString error; // the system's text for why not
    bool noRoom = false; // its disk is full or read-only
    // Marks it as this process's for as long as it is held (none from a test's fake).
    std::shared_ptr<FolderClaim> claim = nullptr;
};

// Why the system's directory for temporary files cannot be used (a TMPDIR that names no folder);
// empty when it can.
QString temporaryDirectoryProblem();

// Whether the disk that holds `directory` has no room left for a firmware file: read-only, or
// with less than 4 MiB free.
bool noRoomIn(const QString &directory);

// The system's directory for temporary files.
class TempDirectory
{
public:
    virtual ~TempDirectory() = default;
    virtual QString path() const = 0;
    // A new directory in it, named `prefix` and a random part, that only this user may enter, so
    // that no other user can plant or hold a name in it. Directories of that name that a process
    // which no longer runs has left (killed while it held a firmware file) are removed first.
    virtual PrivateDirectory makePrivateDirectory(const QString &prefix) = 0;
};

class QtTempDirectory : public TempDirectory
{
public:
    QString path() const override;
    PrivateDirectory makePrivateDirectory(const QString &prefix) override;
    // Removes the directories named `prefix` and a random part that a process left when it ended
    // (an unmarked one only when it is older than `unmarkedAge` seconds: its maker may be about to
    // mark it). What was removed.
    QStringList removeAbandoned(const QString &prefix, qint64 unmarkedAge = 3600) const;
};

extern const state::Provider<TempDirectory> tempDirectoryProvider;
