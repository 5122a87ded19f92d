/*
 * Turns an error kind into its name, spelled exactly as the enumerator, and into the prefixed form
 * built from it.
 */
#include "models/update_error.h"

QString errorKindName(ErrorType type)
{
    switch (type) {
    case ErrorType::update:
        return QStringLiteral("update");
    case ErrorType::noDriver:
        return QStringLiteral("noDriver");
    case ErrorType::noInternet:
        return QStringLiteral("noInternet");
    case ErrorType::incompatablePlatform:
        return QStringLiteral("incompatablePlatform");
    case ErrorType::unknown:
        return QStringLiteral("unknown");
    case ErrorType::noPermission:
        return QStringLiteral("noPermission");
    case ErrorType::noBootloader:
        return QStringLiteral("noBootloader");
    case ErrorType::severalBootloaders:
        return QStringLiteral("severalBootloaders");
    case ErrorType::anotherUpdate:
        return QStringLiteral("anotherUpdate");
    case ErrorType::noDevice:
        return QStringLiteral("noDevice");
    }
    // Each enumerator returns above. Reaching this point is undefined behaviour, so a new
    // ErrorType needs its case here as well as in the enum.
    Q_UNREACHABLE();
}

QString errorTypeText(ErrorType type)
{
    return QStringLiteral("ErrorType.") + errorKindName(type);
}
