#include "platform/file_remover.h"

#include <QFile>

void QtFileRemover::remove(const QString &path)
{
    QFile::remove(path);
}

const state::Provider<FileRemover> fileRemoverProvider{"fileRemoverProvider",
                                                       [](state::Scope &) { return std::make_shared<QtFileRemover>(); }};
