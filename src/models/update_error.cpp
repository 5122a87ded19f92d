#include "models/update_error.h"

QString errorTypeText(ErrorType type)
{
    switch (type) {
    case ErrorType::update:
        return QStringLiteral("ErrorType.update");
    case ErrorType::noDriver:
        return QStringLiteral("ErrorType.noDriver");
    case ErrorType::noInternet:
        return QStringLiteral("ErrorType.noInternet");
    case ErrorType::incompatablePlatform:
        return QStringLiteral("ErrorType.incompatablePlatform");
    case ErrorType::unknown:
        return QStringLiteral("ErrorType.unknown");
    case ErrorType::noPermission:
        return QStringLiteral("ErrorType.noPermission");
    case ErrorType::noBootloader:
        return QStringLiteral("ErrorType.noBootloader");
    case ErrorType::severalBootloaders:
        return QStringLiteral("ErrorType.severalBootloaders");
    case ErrorType::anotherUpdate:
        return QStringLiteral("ErrorType.anotherUpdate");
    case ErrorType::noDevice:
        return QStringLiteral("ErrorType.noDevice");
    }
    Q_UNREACHABLE();
}
