#pragma once

#include <QString>
#include <QUrl>

// The maker's web server: fixed at build time, never a run-time setting.
namespace maker_server {

inline constexpr const char *origin = "https://www.tavrin.com";

inline QUrl address(const QString &absolutePath)
{
    return QUrl(QString::fromLatin1(origin) + absolutePath);
}

} // namespace maker_server
