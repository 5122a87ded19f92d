#pragma once

#include "state/scope.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// Files that ship beside the program, found relative to the working directory at the moment
// they are asked for, as the program is started from the folder that holds assets/.
class LocalFiles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit LocalFiles(std::function<QString()> workingDirectory);
    static LocalFiles *create(QQmlEngine *, QJSEngine *engine);

    // A file URL for a relative path, whether or not the file is there.
    Q_INVOKABLE QUrl url(const QString &relativePath) const;

private:
    std::function<QString()> m_workingDirectory;
};

extern const state::Provider<LocalFiles> localFilesProvider;
