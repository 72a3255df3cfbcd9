#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tidewell {

// The application's activation policy (platform/ActivationPolicy.h) for QML, as the singleton
// `ActivationPolicy` of Tidewell.Settings:
//
//     ActivationPolicy.set(shown ? ActivationPolicy.Regular : ActivationPolicy.Accessory)
class QmlActivationPolicy : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ActivationPolicy)
    QML_SINGLETON

public:
    enum Policy { Regular, Accessory };
    Q_ENUM(Policy)

    explicit QmlActivationPolicy(QObject* parent = nullptr);

    Q_INVOKABLE void set(tidewell::QmlActivationPolicy::Policy policy) const;
};

}  // namespace tidewell
