/*
 * Turns a path relative to the working directory into a file URL. The directory comes from a
 * function called anew for each URL, so with the provider's function a later change of the current
 * directory is followed.
 */
#include "platform/local_files.h"

#include "state/qml_singleton.h"

#include <QDir>

LocalFiles::LocalFiles(std::function<QString()> workingDirectory)
    : m_workingDirectory(std::move(workingDirectory))
{
}

LocalFiles *LocalFiles::create(QQmlEngine *, QJSEngine *engine)
{
    return state::singletonFor(localFilesProvider, engine);
}

QUrl LocalFiles::url(const QString &relativePath) const
{
    // An absolute path comes through as it is: QDir puts the directory before relative ones only.
    return QUrl::fromLocalFile(QDir(m_workingDirectory()).absoluteFilePath(relativePath));
}

const state::Provider<LocalFiles> localFilesProvider{"localFilesProvider", [](state::Scope &) {
                                                         return std::make_shared<LocalFiles>([] { return QDir::currentPath(); });
                                                     }};
