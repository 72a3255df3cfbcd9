#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <exception>
#include <optional>

namespace tidewell {

class Bundle;

// Parameters of a usage event: text keys to values of four kinds (QString, qint64, double, bool).
using AnalyticsParameters = QVariantMap;

// The one place where usage events get their names and parameters. Stateless; every operation
// hands its event to the process-wide AnalyticsClient. Called on the GUI thread.
class AnalyticsManager {
public:
    AnalyticsManager() = delete;

    static void logClick(const QString& buttonName, const std::optional<QString>& pageName = std::nullopt,
                         const std::optional<AnalyticsParameters>& extra = std::nullopt);
    static void logPageView(const QString& pageName, const std::optional<AnalyticsParameters>& extra = std::nullopt);
    static void logScreenView(const QString& screenName, const std::optional<QString>& screenClass = std::nullopt);
    static void logFeatureUsed(const QString& featureName,
                               const std::optional<AnalyticsParameters>& extra = std::nullopt);
    static void logManualRefresh();
    static void logPortScanCompleted(qint64 portsFound, double durationSeconds);
    static void logAppError(const std::exception& error, const QString& context);
    static void logPortKillAttempted(qint64 port, const QString& processName, bool success);
    static void logSettingsChanged(const QString& settingName, const QVariant& value);
    static void logVersionCheck(const QString& currentVersion, const std::optional<QString>& latestVersion,
                                bool updateAvailable);
    // Sets "os_version", then "app_version" and "current_version" (when the bundle holds a
    // version text), then "build_number" (when it holds a build number text).
    static void setDefaultUserProperties();
    static void setDefaultUserProperties(const Bundle& bundle);

    // The unqualified name of the dynamic type of `error` ("CommandError").
    static QString errorTypeName(const std::exception& error);
    // The error's wording for people, as "error_message" and the scan's error message use it:
    // the services' own wording for their error types, otherwise what().
    static QString errorDescription(const std::exception& error);
};

}  // namespace tidewell
