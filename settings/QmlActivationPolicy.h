#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "platform/ActivationPolicy.h"

namespace tidewell {

// The application's activation policy (platform/ActivationPolicy.h) for QML, as the singleton
// `ActivationPolicy` of Tidewell.Settings:
//
//     ActivationPolicy.set(shown ? ActivationPolicy.Regular : ActivationPolicy.Accessory)
//
// An object of its own because the policy is a static class outside QML, and QML reads only
// enum values that begin with a capital.
class QmlActivationPolicy : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ActivationPolicy)
    QML_SINGLETON

public:
    enum Policy { Regular, Accessory };
    Q_ENUM(Policy)

    explicit QmlActivationPolicy(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE void set(tidewell::QmlActivationPolicy::Policy policy) const
    {
        ActivationPolicy::set(policy == Regular ? ActivationPolicy::Policy::regular
                                                : ActivationPolicy::Policy::accessory);
    }
};

}  // namespace tidewell
