/*
 * Builds the name and parameter map of each usage event and hands it to the process-wide
 * AnalyticsClient, keeping nothing between calls. Helpers in the anonymous namespace stamp the
 * current time, lay a caller's extra entries over the fixed ones and turn a setting's value into
 * text. Click and page-view events carry a timestamp; the others do not. errorTypeName cuts an
 * exception's type name down to its last unqualified part.
 */
#include "app/AnalyticsManager.h"

#include "platform/AnalyticsClient.h"
#include "platform/Bundle.h"

#include <QDebug>
#include <QMetaType>
#include <QSysInfo>

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace tidewell {

namespace {

// Seconds since the epoch as a double, so the fraction keeps sub-second precision.
double currentTimestamp()
{
    // system_clock counts from 1970-01-01 00:00 UTC.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The fixed entries, then every extra entry; an extra value replaces a fixed one.
AnalyticsParameters merged(AnalyticsParameters parameters, const std::optional<AnalyticsParameters>& extra)
{
    // An empty optional leaves the fixed entries as they are; QVariantMap::insert replaces an
    // existing key, so an extra "timestamp" overrides the stamped one.
    if (extra) {
        for (auto it = extra->cbegin(); it != extra->cend(); ++it) {
            parameters.insert(it.key(), it.value());
        }
    }
    return parameters;
}

void send(const QString& name, const AnalyticsParameters& parameters)
{
    AnalyticsClient::shared()->logEvent(name, parameters);
}

// Text for the "setting_value" parameter. A bool becomes "true" or "false". Any value Qt can
// convert to QString becomes that string. Anything else takes QDebug's printed form, without
// quotes or spaces.
QString valueDescription(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<bool>()) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    if (value.canConvert<QString>()) {
        return value.toString();
    }
    QString text;
    QDebug(&text).noquote().nospace() << value;
    return text;
}

}  // namespace

void AnalyticsManager::logClick(const QString& buttonName, const std::optional<QString>& pageName,
                                const std::optional<AnalyticsParameters>& extra)
{
    AnalyticsParameters parameters{
        {QStringLiteral("button_name"), buttonName},
        {QStringLiteral("timestamp"), currentTimestamp()},
    };
    if (pageName) {
        parameters.insert(QStringLiteral("page_name"), *pageName);
    }
    send(QStringLiteral("click"), merged(std::move(parameters), extra));
}

void AnalyticsManager::logPageView(const QString& pageName, const std::optional<AnalyticsParameters>& extra)
{
    AnalyticsParameters parameters{
        {QStringLiteral("page_name"), pageName},
        {QStringLiteral("timestamp"), currentTimestamp()},
    };
    send(QStringLiteral("page_view"), merged(std::move(parameters), extra));
    // A page view is sent as two events: "page_view" with the fixed and extra parameters, then the
    // client's screen-view event with the page name as both screen name and class.
    logScreenView(pageName);
}

void AnalyticsManager::logScreenView(const QString& screenName, const std::optional<QString>& screenClass)
{
    // With no screenClass, the screen name is reported as the class too: logScreenView("ports")
    // sends class "ports".
    send(AnalyticsClient::screenViewEvent, {
                                               {AnalyticsClient::screenNameParameter, screenName},
                                               {AnalyticsClient::screenClassParameter, screenClass.value_or(screenName)},
                                           });
}

void AnalyticsManager::logFeatureUsed(const QString& featureName, const std::optional<AnalyticsParameters>& extra)
{
    send(QStringLiteral("feature_used"), merged({{QStringLiteral("feature_name"), featureName}}, extra));
}

void AnalyticsManager::logManualRefresh()
{
    // Reported under the same event as logFeatureUsed, with feature_name "manual_refresh" and no
    // extra entries.
    send(QStringLiteral("feature_used"), {{QStringLiteral("feature_name"), QStringLiteral("manual_refresh")}});
}

void AnalyticsManager::logPortScanCompleted(qint64 portsFound, double durationSeconds)
{
    // The cast truncates toward zero.
    const auto milliseconds = static_cast<qint64>(durationSeconds * 1000.0);
    // For example, 1.2345 s becomes 1234 ms and 0.0009 s becomes 0 ms.
    send(QStringLiteral("port_scan_completed"), {
                                                    {QStringLiteral("ports_found"), portsFound},
                                                    {QStringLiteral("scan_duration_ms"), milliseconds},
                                                });
}

void AnalyticsManager::logPortKillAttempted(qint64 port, const QString& processName, bool success)
{
    send(QStringLiteral("port_kill_attempted"), {
                                                    {QStringLiteral("port"), port},
                                                    {QStringLiteral("process_name"), processName},
                                                    {QStringLiteral("success"), success},
                                                });
}

void AnalyticsManager::logSettingsChanged(const QString& settingName, const QVariant& value)
{
    send(QStringLiteral("settings_changed"), {
                                                 {QStringLiteral("setting_name"), settingName},
                                                 {QStringLiteral("setting_value"), valueDescription(value)},
                                             });
}

void AnalyticsManager::logVersionCheck(const QString& currentVersion, const std::optional<QString>& latestVersion,
                                       bool updateAvailable)
{
    AnalyticsParameters parameters{
        {QStringLiteral("current_version"), currentVersion},
        {QStringLiteral("update_available"), updateAvailable},
    };
    if (latestVersion) {
        parameters.insert(QStringLiteral("latest_version"), *latestVersion);
    }
    // latest_version is present only when known.
    send(QStringLiteral("version_check"), parameters);
}

void AnalyticsManager::setDefaultUserProperties()
{
    setDefaultUserProperties(Bundle::main());
}

void AnalyticsManager::setDefaultUserProperties(const Bundle& bundle)
{
    const auto client = AnalyticsClient::shared();
    client->setUserProperty(QStringLiteral("os_version"), QSysInfo::prettyProductName());
    // Each property is set only when the bundle yields its text; a missing key leaves that
    // property untouched by this call.
    if (const auto version = bundle.infoString(Bundle::shortVersionStringKey)) {
        client->setUserProperty(QStringLiteral("app_version"), *version);
        // The same version text goes to both app_version and current_version.
        client->setUserProperty(QStringLiteral("current_version"), *version);
    }
    if (const auto build = bundle.infoString(Bundle::versionKey)) {
        client->setUserProperty(QStringLiteral("build_number"), *build);
    }
}

QString AnalyticsManager::errorTypeName(const std::exception& error)
{
    // typeid on a reference to a polymorphic type gives the dynamic type, so a derived error
    // reports its own name, not std::exception.
    const char* mangled = typeid(error).name();
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. On failure status
    // is non-zero, and the raw name from typeid is used instead.
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    const std::string name = (status == 0 && demangled) ? std::string(demangled.get()) : std::string(mangled);

    // Keep what follows the last "::" outside template arguments.
    std::size_t start = 0;
    // depth counts open angle brackets and parentheses, so a "::" inside template arguments or a
    // parameter list never moves start.
    int depth = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(') {
            ++depth;
        } else if ((c == '>' || c == ')') && depth > 0) {
            --depth;
        } else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            // Example: "tidewell::ServiceError" sets start to 10 and yields "ServiceError";
            // "ns::Box<std::string>" yields "Box<std::string>".
            start = i + 2;
            // Skips the second colon so it is not read as the start of another "::".
            ++i;
        }
    }
    // With no top-level "::", start stays 0 and the whole name is returned.
    return QString::fromStdString(name.substr(start));
}

}  // namespace tidewell
