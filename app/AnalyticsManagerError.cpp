/*
 * Turns an exception into the text of an app_error event: a ServiceError gives its own
 * description, and any other std::exception gives its what() read as UTF-8. logAppError sends that
 * message, the caller's context and errorTypeName's short type name straight to the shared client,
 * with no timestamp.
 */
#include "app/AnalyticsManager.h"

#include "platform/AnalyticsClient.h"
#include "services/ServiceError.h"

namespace tidewell {

// Kept apart from the other operations: only these need the services' errors.

QString AnalyticsManager::errorDescription(const std::exception& error)
{
    // dynamic_cast to a pointer yields null for errors of other types, which fall through to
    // what().
    if (const auto* serviceError = dynamic_cast<const ServiceError*>(&error)) {
        return QString::fromStdString(serviceError->description());
    }
    return QString::fromUtf8(error.what());
}

void AnalyticsManager::logAppError(const std::exception& error, const QString& context)
{
    AnalyticsClient::shared()->logEvent(QStringLiteral("app_error"), AnalyticsParameters{
                                                                         {QStringLiteral("error_message"), errorDescription(error)},
                                                                         {QStringLiteral("error_context"), context},
                                                                         {QStringLiteral("error_type"), errorTypeName(error)},
                                                                     });
}

}  // namespace tidewell
