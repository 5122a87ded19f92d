#include "platform/temp_directory.h"

#include "platform/folder_claim.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

namespace {

// The variable that names the temporary folder: TMPDIR; on Windows TMP, else TEMP, as
// GetTempPath reads them.
QString temporaryVariable()
{
#ifdef _WIN32
    return qEnvironmentVariableIsEmpty("TMP") ? QStringLiteral("TEMP") : QStringLiteral("TMP");
#else
    return QStringLiteral("TMPDIR");
#endif
}

} // namespace

QString QtTempDirectory::path() const
{
    // Qt's temporary path is empty when TMPDIR names no folder; the folder named is shown then.
    const QString path = QDir::tempPath();
    return path.isEmpty() ? qEnvironmentVariable(qPrintable(temporaryVariable())) : path;
}

QString temporaryDirectoryProblem()
{
    const QString path = QDir::tempPath();
    if (!path.isEmpty() && QFileInfo(path).isDir())
        return {};
    const QString named = path.isEmpty() ? qEnvironmentVariable(qPrintable(temporaryVariable())) : QDir::toNativeSeparators(path);
    return QStringLiteral("%1 is no directory (%2)").arg(named, temporaryVariable());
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
    removeAbandoned(prefix);
    // Made new with owner-only access (mkdtemp), never an existing name.
    QTemporaryDir directory(QDir(path()).filePath(prefix + QStringLiteral("-XXXXXX")));
    if (!directory.isValid())
        return {QString(), directory.errorString(), noRoomIn(path())};
    directory.setAutoRemove(false);
    return {QDir::toNativeSeparators(directory.path()), QString(), false, FolderClaim::claim(directory.path())};
}

QStringList QtTempDirectory::removeAbandoned(const QString &prefix, qint64 unmarkedAge) const
{
    QStringList removed;
    const QDir temporary(path());
    // Only this user's own: another user's folder is theirs to clean, and cannot be entered.
    const QFileInfoList candidates = temporary.entryInfoList({prefix + QStringLiteral("-??????")},
                                                             QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QFileInfo &folder : candidates) {
        if (!folder.isReadable() || !folder.isWritable() || !folder.isExecutable())
            continue;
        const ClaimState state = claimStateOf(folder.filePath());
        // An unmarked folder may be another program's that happens to have a name of this shape:
        // only one that holds nothing but a firmware file, as ours do, and is old is taken.
        const bool oursAndOld = folder.lastModified().toUTC().secsTo(now) > unmarkedAge
            && QDir(folder.filePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                   == QDir(folder.filePath()).entryList({QStringLiteral("*.dfu")}, QDir::Files | QDir::Hidden);
        if (state == ClaimState::abandoned || (state == ClaimState::unmarked && oursAndOld)) {
            if (QDir(folder.filePath()).removeRecursively())
                removed.append(folder.filePath());
        }
    }
    return removed;
}

const state::Provider<TempDirectory> tempDirectoryProvider{
    "tempDirectoryProvider", [](state::Scope &) { return std::make_shared<QtTempDirectory>(); }};
