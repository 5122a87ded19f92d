#pragma once

#include "state/scope.h"

#include <QString>

// The system's directory for temporary files.
class TempDirectory
{
public:
    virtual ~TempDirectory() = default;
    virtual QString path() const = 0;
};

class QtTempDirectory : public TempDirectory
{
public:
    QString path() const override;
};

extern const state::Provider<TempDirectory> tempDirectoryProvider;
