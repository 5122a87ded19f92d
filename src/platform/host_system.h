#pragma once

#include "state/scope.h"

#include <QString>

// The operating systems the update path knows.
enum class OperatingSystem {
    Linux,
    MacOS,
    Windows,
    Other,
};

class HostSystem
{
public:
    virtual ~HostSystem() = default;
    virtual OperatingSystem operatingSystem() const = 0;
};

// Tells the system by the kernel it runs on.
class QtHostSystem : public HostSystem
{
public:
    OperatingSystem operatingSystem() const override;
    static OperatingSystem fromKernelType(const QString &kernelType);
};

extern const state::Provider<HostSystem> hostSystemProvider;
