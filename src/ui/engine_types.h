#pragma once

#include "ui/qml_singleton.h"

#include "engine/release_notes_provider.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// Holders of the engine that the views use as they are, registered here so that the engine
// knows nothing of QML.

struct ReleaseNotesProviderForeign
{
    Q_GADGET
    QML_FOREIGN(ReleaseNotesNotifier)
    QML_NAMED_ELEMENT(ReleaseNotesProvider)
    QML_SINGLETON

public:
    static ReleaseNotesNotifier *create(QQmlEngine *, QJSEngine *engine)
    {
        return ui::singletonFor(releaseNotesProvider, engine);
    }
};
