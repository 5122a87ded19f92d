/*
 * Maps the kernel name that Qt reports to a known system. The mapping is a static function apart
 * from the query, so it takes any name, whatever kernel is running.
 */
#include "platform/host_system.h"

#include <QSysInfo>

OperatingSystem QtHostSystem::fromKernelType(const QString &kernelType)
{
    if (kernelType == QLatin1String("linux"))
        return OperatingSystem::Linux;
    if (kernelType == QLatin1String("darwin"))
        return OperatingSystem::MacOS;
    if (kernelType == QLatin1String("winnt"))
        return OperatingSystem::Windows;
    // Matches are exact: "freebsd" and an empty name end here.
    return OperatingSystem::Other;
}

OperatingSystem QtHostSystem::operatingSystem() const
{
    return fromKernelType(QSysInfo::kernelType());
}

const state::Provider<HostSystem> hostSystemProvider{"hostSystemProvider",
                                                     [](state::Scope &) { return std::make_shared<QtHostSystem>(); }};
