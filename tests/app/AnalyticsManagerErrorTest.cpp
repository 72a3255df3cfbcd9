/*
 * Checks what AnalyticsManager::logAppError records for errors of the program's own kinds, a local
 * runtime_error subclass and a plain std::runtime_error. Each call yields one "app_error" event,
 * in call order. Its message is the error's description, its context is passed through unchanged
 * (the empty one included) and its type is the class name with the class's own scope removed.
 * errorTypeName is also checked on a template instance whose arguments carry scopes.
 */
#include "app/AnalyticsManager.h"

#include "services/ProcessManager.h"
#include "services/SystemCommand.h"
#include "support/RecordingAnalyticsClient.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace tidewell {
namespace {

using test::RecordedEvent;
using test::ScopedRecordingAnalytics;

// Declared inside tidewell's unnamed namespace, yet expected as plain "DiskFull", which shows that
// every enclosing scope is stripped.
struct DiskFull : std::runtime_error {
    DiskFull() : std::runtime_error("no space left") {}
};

// The template argument has scopes of its own, which must survive the stripping of the outer
// scope.
template <typename T>
struct Wrapped : std::logic_error {
    Wrapped() : std::logic_error("wrapped") {}
};

// The expected event for one call: exactly these three keys, all text.
RecordedEvent appError(const QString& message, const QString& context, const QString& type)
{
    return {"app_error", QVariantMap{{"error_message", message}, {"error_context", context}, {"error_type", type}}};
}

TEST(AnalyticsManagerAppError, MessageIsTheErrorDescriptionAndTypeItsUnqualifiedName)
{
    ScopedRecordingAnalytics analytics;
    // Kept in a variable so that its description can be compared below with its text form.
    const auto commandError = SystemCommand::CommandError::executionFailed("lsof: status 1\n");
    AnalyticsManager::logAppError(commandError, "port_scan");
    AnalyticsManager::logAppError(SystemCommand::CommandError::permissionDenied(), "port_scan");
    AnalyticsManager::logAppError(ProcessManager::ProcessError::protectedProcess(), "kill");
    // An empty context is recorded as an empty string, not dropped.
    AnalyticsManager::logAppError(DiskFull(), "");
    AnalyticsManager::logAppError(std::runtime_error("plain"), "other");

    EXPECT_EQ(analytics->events,
              (std::vector<RecordedEvent>{
                  appError(QString::fromStdString(commandError.description()), "port_scan", "CommandError"),
                  appError(QString::fromStdString(SystemCommand::CommandError::permissionDenied().description()),
                           "port_scan", "CommandError"),
                  appError(QString::fromStdString(ProcessManager::ProcessError::protectedProcess().description()),
                           "kill", "ProcessError"),
                  appError("no space left", "", "DiskFull"),
                  appError("plain", "other", "runtime_error"),
              }));
    // Scopes inside template arguments stay; only the type's own scope goes.
    EXPECT_TRUE(AnalyticsManager::errorTypeName(Wrapped<std::vector<int>>()).startsWith("Wrapped<std::vector<int"));
    // The description is the wording for people, not the case's text form.
    EXPECT_NE(commandError.description(), commandError.textForm());
}

}  // namespace
}  // namespace tidewell
