#include "platform/temp_directory.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

QString QtTempDirectory::path() const
{
    // Qt's temporary path is empty when TMPDIR names no folder; the folder named is shown then.
    const QString path = QDir::tempPath();
    return path.isEmpty() ? qEnvironmentVariable("TMPDIR") : path;
}

QString temporaryDirectoryProblem()
{
    if (const QString path = QDir::tempPath(); !path.isEmpty() && QFileInfo(path).isDir())
        return {};
    return QStringLiteral("%1 is no directory (TMPDIR)").arg(qEnvironmentVariable("TMPDIR"));
}

bool noRoomIn(const QString &directory)
{
    const QStorageInfo disk(directory);
    constexpr qint64 room = 4 * 1024 * 1024;
    return disk.isValid() && (disk.isReadOnly() || disk.bytesAvailable() < room);
}

PrivateDirectory QtTempDirectory::makePrivateDirectory(const QString &prefix)
{
    // A TMPDIR that names no folder leaves Qt's temporary path empty, which would put the folder
    // in the working directory: it is said so instead.
    if (const QString problem = temporaryDirectoryProblem(); !problem.isEmpty())
        return {QString(), problem};
    // Made new with owner-only access (mkdtemp), never an existing name.
    QTemporaryDir directory(QDir(path()).filePath(prefix + QStringLiteral("-XXXXXX")));
    if (!directory.isValid())
        return {QString(), directory.errorString(), noRoomIn(path())};
    directory.setAutoRemove(false);
    return {QDir::toNativeSeparators(directory.path()), QString()};
}

const state::Provider<TempDirectory> tempDirectoryProvider{
    "tempDirectoryProvider", [](state::Scope &) { return std::make_shared<QtTempDirectory>(); }};
