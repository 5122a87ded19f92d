#include "platform/temp_directory.h"

#include <QDir>
#include <QTemporaryDir>

QString QtTempDirectory::path() const
{
    return QDir::tempPath();
}

PrivateDirectory QtTempDirectory::makePrivateDirectory(const QString &prefix)
{
    // Made new with owner-only access (mkdtemp), never an existing name.
    QTemporaryDir directory(QDir(path()).filePath(prefix + QStringLiteral("-XXXXXX")));
    if (!directory.isValid())
        return {QString(), directory.errorString()};
    directory.setAutoRemove(false);
    return {QDir::toNativeSeparators(directory.path()), QString()};
}

const state::Provider<TempDirectory> tempDirectoryProvider{
    "tempDirectoryProvider", [](state::Scope &) { return std::make_shared<QtTempDirectory>(); }};
