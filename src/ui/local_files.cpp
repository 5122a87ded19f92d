/*
 * Turns relative paths into file URLs against a working directory that is asked for again on each
 * call.
 */
#include "ui/local_files.h"

#include "ui/qml_singleton.h"

#include <QDir>

LocalFiles::LocalFiles(std::function<QString()> workingDirectory)
    : m_workingDirectory(std::move(workingDirectory))
{
}

LocalFiles *LocalFiles::create(QQmlEngine *, QJSEngine *engine)
{
    return ui::singletonFor(localFilesProvider, engine);
}

QUrl LocalFiles::url(const QString &relativePath) const
{
    // With /opt/app as the directory, assets/a.png becomes /opt/app/assets/a.png; an absolute path
    // is kept as it is.
    return QUrl::fromLocalFile(QDir(m_workingDirectory()).absoluteFilePath(relativePath));
}

const state::Provider<LocalFiles> localFilesProvider{"localFilesProvider", [](state::Scope &) {
                                                         return std::make_shared<LocalFiles>([] { return QDir::currentPath(); });
                                                     }};
