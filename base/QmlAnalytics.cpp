/*
 * Adapts QML calls to AnalyticsManager: left-out page names and parameter objects become
 * std::nullopt, and each parameter value is reduced to text, qint64, double or bool by
 * normalizedValue. logEvent alone goes straight to the shared AnalyticsClient, and no state is
 * kept between calls.
 */
#include "base/QmlAnalytics.h"

#include <QJSValue>

#include <cmath>
#include <optional>

#include "app/AnalyticsManager.h"
#include "platform/AnalyticsClient.h"

namespace tidewell {

namespace {

// A QML text argument that may be left out.
std::optional<QString> optionalText(const QVariant& value)
{
    // A left-out QML argument is the invalid default QVariant; a null one counts as absent too.
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    return value.toString();
}

}  // namespace

QmlAnalytics::QmlAnalytics(QObject* parent) : QObject(parent) {}

QVariant QmlAnalytics::normalizedValue(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QVariant::fromValue<qint64>(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        // QML numbers are doubles; a whole number is an integer parameter.
        const double number = value.toDouble();
        // Below 9e15 the double holds the whole number exactly and the cast stays in range: 3.0
        // becomes 3, while 3.5, NaN or 1e16 stay doubles.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15) {
            return QVariant::fromValue<qint64>(static_cast<qint64>(number));
        }
        return number;
    }
    default:
        // Every other type is sent as its toString() text.
        return value.toString();
    }
}

std::optional<QVariantMap> QmlAnalytics::parametersFrom(const QVariant& value)
{
    QVariant plain = value;
    // A JavaScript object arrives wrapped in QJSValue; toVariant unwraps it before the null check
    // so that a JS null or undefined is seen as absent.
    if (plain.metaType() == QMetaType::fromType<QJSValue>()) {
        plain = plain.value<QJSValue>().toVariant();
    }
    if (!plain.isValid() || plain.isNull()) {
        return std::nullopt;
    }
    QVariantMap parameters;
    // A value that is not a map gives an empty map, so the parameters are present but hold
    // nothing.
    const QVariantMap given = plain.toMap();
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        parameters.insert(it.key(), normalizedValue(it.value()));
    }
    return parameters;
}

void QmlAnalytics::logClick(const QString& buttonName, const QVariant& pageName, const QVariant& parameters) const
{
    AnalyticsManager::logClick(buttonName, optionalText(pageName), parametersFrom(parameters));
}

void QmlAnalytics::logPageView(const QString& pageName, const QVariant& parameters) const
{
    AnalyticsManager::logPageView(pageName, parametersFrom(parameters));
}

void QmlAnalytics::logFeatureUsed(const QString& featureName, const QVariant& parameters) const
{
    AnalyticsManager::logFeatureUsed(featureName, parametersFrom(parameters));
}

void QmlAnalytics::logManualRefresh() const
{
    AnalyticsManager::logManualRefresh();
}

void QmlAnalytics::logPortKillAttempted(qint64 port, const QString& processName, bool success) const
{
    AnalyticsManager::logPortKillAttempted(port, processName, success);
}

void QmlAnalytics::logSettingsChanged(const QString& settingName, const QVariant& value) const
{
    // A setting's value is a single parameter, so it is normalized on its own rather than through
    // parametersFrom.
    AnalyticsManager::logSettingsChanged(settingName, normalizedValue(value));
}

void QmlAnalytics::logEvent(const QString& name) const
{
    AnalyticsClient::shared()->logEvent(name);
}

}  // namespace tidewell
