#include "app/AnalyticsManager.h"

#include "platform/AnalyticsClient.h"
#include "services/ProcessManager.h"
#include "services/SystemCommand.h"

namespace tidewell {

// Kept apart from the other operations: only this one needs the services' error types.
void AnalyticsManager::logAppError(const std::exception& error, const QString& context)
{
    QString message;
    if (const auto* commandError = dynamic_cast<const SystemCommand::CommandError*>(&error)) {
        message = QString::fromStdString(commandError->description());
    } else if (const auto* processError = dynamic_cast<const ProcessManager::ProcessError*>(&error)) {
        message = QString::fromStdString(processError->description());
    } else {
        message = QString::fromUtf8(error.what());
    }
    AnalyticsClient::shared()->logEvent(QStringLiteral("app_error"), AnalyticsParameters{
                                                                         {QStringLiteral("error_message"), message},
                                                                         {QStringLiteral("error_context"), context},
                                                                         {QStringLiteral("error_type"), errorTypeName(error)},
                                                                     });
}

}  // namespace tidewell
