#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/VersionManager.h"

namespace tidewell {

// The one shared VersionManager for QML, as the singleton `SharedVersionManager` of
// Tidewell.Settings: `SharedVersionManager.instance` is VersionManager::shared(), created on
// first use. It stays owned by C++; the engine never deletes it.
class SharedVersionManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(tidewell::VersionManager* instance READ instance CONSTANT)

public:
    explicit SharedVersionManager(QObject* parent = nullptr);

    VersionManager* instance() const;
};

}  // namespace tidewell
