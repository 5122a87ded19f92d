#pragma once

#include "state/scope.h"

#include <QString>

// Asks the file system to remove a file or a directory; the outcome is not looked at.
class FileRemover
{
public:
    virtual ~FileRemover() = default;
    virtual void remove(const QString &path) = 0;
    // The directory and everything still in it.
    virtual void removeDirectory(const QString &path) = 0;
};

class QtFileRemover : public FileRemover
{
public:
    void remove(const QString &path) override;
    void removeDirectory(const QString &path) override;
};

extern const state::Provider<FileRemover> fileRemoverProvider;
