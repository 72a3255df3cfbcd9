/*
 * Maps the QML Regular value to the regular platform policy; any other value becomes accessory.
 */
#include "settings/QmlActivationPolicy.h"

#include "platform/ActivationPolicy.h"

namespace tidewell {

QmlActivationPolicy::QmlActivationPolicy(QObject* parent) : QObject(parent) {}

void QmlActivationPolicy::set(Policy policy) const
{
    ActivationPolicy::set(policy == Regular ? ActivationPolicy::Policy::regular : ActivationPolicy::Policy::accessory);
}

}  // namespace tidewell
