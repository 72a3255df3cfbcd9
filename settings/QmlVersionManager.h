#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include "app/VersionManager.h"

namespace tidewell {

// Makes VersionManager a QML type of Tidewell.Settings, so that the About page can hold one as
// `property VersionManager versionManager`. QML never creates one: the page takes the shared
// instance (SharedVersionManager.instance) unless a test hands in another.
struct QmlVersionManager {
    Q_GADGET
    QML_FOREIGN(tidewell::VersionManager)
    QML_NAMED_ELEMENT(VersionManager)
    QML_UNCREATABLE("The update checker is shared; take SharedVersionManager.instance.")
};

}  // namespace tidewell
