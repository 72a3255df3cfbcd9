#pragma once

#include <QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include "app/VersionManager.h"

namespace tidewell {

// VersionManager as a QML type of Tidewell.Settings. The name is both the type and the shared
// instance, VersionManager::shared(), so that a view holds one as
// `property VersionManager versionManager: VersionManager` and a test can hand in another.
// QML never creates one, and the engine never deletes the shared one.
struct QmlVersionManager {
    Q_GADGET
    QML_FOREIGN(tidewell::VersionManager)
    QML_NAMED_ELEMENT(VersionManager)
    QML_SINGLETON

public:
    static VersionManager* create(QQmlEngine*, QJSEngine*)
    {
        VersionManager* shared = &VersionManager::shared();
        QQmlEngine::setObjectOwnership(shared, QQmlEngine::CppOwnership);
        return shared;
    }
};

}  // namespace tidewell
