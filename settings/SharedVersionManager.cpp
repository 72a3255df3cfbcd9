#include "settings/SharedVersionManager.h"

#include <QQmlEngine>

namespace tidewell {

SharedVersionManager::SharedVersionManager(QObject* parent) : QObject(parent) {}

VersionManager* SharedVersionManager::instance() const
{
    VersionManager* shared = &VersionManager::shared();
    // It has no parent, so the engine would otherwise be free to collect it.
    QQmlEngine::setObjectOwnership(shared, QQmlEngine::CppOwnership);
    return shared;
}

}  // namespace tidewell
