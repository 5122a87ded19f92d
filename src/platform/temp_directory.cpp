#include "platform/temp_directory.h"

#include <QDir>

QString QtTempDirectory::path() const
{
    return QDir::tempPath();
}

const state::Provider<TempDirectory> tempDirectoryProvider{
    "tempDirectoryProvider", [](state::Scope &) { return std::make_shared<QtTempDirectory>(); }};
