/*
 * Deletes files and directory trees through Qt, keeping no state.
 */
#include "platform/file_remover.h"

#include <QDir>
#include <QFile>

void QtFileRemover::remove(const QString &path)
{
    QFile::remove(path);
}

void QtFileRemover::removeDirectory(const QString &path)
{
    // QDir takes an empty path as the current directory: pass a real one.
    QDir(path).removeRecursively();
}

const state::Provider<FileRemover> fileRemoverProvider{"fileRemoverProvider",
                                                       [](state::Scope &) { return std::make_shared<QtFileRemover>(); }};
