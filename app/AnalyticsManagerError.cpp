#include "app/AnalyticsManager.h"

#include "platform/AnalyticsClient.h"
#include "services/ProcessManager.h"
#include "services/SystemCommand.h"

namespace tidewell {

// Kept apart from the other operations: only these need the services' error types.

QString AnalyticsManager::errorDescription(const std::exception& error)
{
    if (const auto* commandError = dynamic_cast<const SystemCommand::CommandError*>(&error)) {
        return QString::fromStdString(commandError->description());
    }
    if (const auto* processError = dynamic_cast<const ProcessManager::ProcessError*>(&error)) {
        return QString::fromStdString(processError->description());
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
