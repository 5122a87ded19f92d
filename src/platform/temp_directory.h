#pragma once

#include "state/scope.h"

#include <QString>

// A directory made for one use, or the system's reason it could not be made.
struct PrivateDirectory
{
    QString path;  // empty when it could not be made
    QString error; // the system's text for why not
    bool noRoom = false; // its disk is full or read-only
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
    // that no other user can plant or hold a name in it.
    virtual PrivateDirectory makePrivateDirectory(const QString &prefix) = 0;
};

class QtTempDirectory : public TempDirectory
{
public:
    QString path() const override;
    PrivateDirectory makePrivateDirectory(const QString &prefix) override;
};

extern const state::Provider<TempDirectory> tempDirectoryProvider;
