#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tidewell {

// AnalyticsManager's operations for QML, as the singleton `AnalyticsManager` of Tidewell.Base:
//
//     AnalyticsManager.logClick("refresh", "menu_bar_view")
//     AnalyticsManager.logClick("toggle_favorites", "menu_bar_view", { "enabled": checked })
//
// A page name or parameter object that is left out, undefined or null is absent. Parameter values
// reach the client as text, qint64 (whole numbers, however QML held them), double or bool.
class QmlAnalytics : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AnalyticsManager)
    QML_SINGLETON

public:
    explicit QmlAnalytics(QObject* parent = nullptr);

    Q_INVOKABLE void logClick(const QString& buttonName, const QVariant& pageName = {},
                              const QVariant& parameters = {}) const;
    Q_INVOKABLE void logPageView(const QString& pageName, const QVariant& parameters = {}) const;
    Q_INVOKABLE void logFeatureUsed(const QString& featureName, const QVariant& parameters = {}) const;
    Q_INVOKABLE void logManualRefresh() const;
    Q_INVOKABLE void logPortKillAttempted(qint64 port, const QString& processName, bool success) const;
    Q_INVOKABLE void logSettingsChanged(const QString& settingName, const QVariant& value) const;
    // An event without parameters sent straight to the client ("update_download_clicked").
    Q_INVOKABLE void logEvent(const QString& name) const;

    // The parameter map for a value handed in from QML: absent for undefined or null.
    static std::optional<QVariantMap> parametersFrom(const QVariant& value);
    // One parameter value in the client's four kinds.
    static QVariant normalizedValue(const QVariant& value);
};

}  // namespace tidewell
