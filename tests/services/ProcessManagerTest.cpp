#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "services/ProcessManager.h"

namespace tidewell {
namespace {

using ProcessError = ProcessManager::ProcessError;

TEST(ProcessManagerProtection, ListsTheElevenNamesInOrder)
{
    const std::vector<std::string> expected = {
        "kernel_task", "launchd",       "WindowServer", "loginwindow",   "SystemUIServer", "Dock",
        "Finder",      "ControlCenter", "rapportd",     "mDNSResponder", "coreaudiod",
    };
    EXPECT_EQ(ProcessManager::protectedProcessNames(), expected);
}

TEST(ProcessManagerProtection, MatchesWholeNamesAndSystemPathPrefixes)
{
    struct Case {
        std::string name;
        std::optional<std::string> path;
        bool isProtected;
    };
    const Case cases[] = {
        {"Finder", std::nullopt, true},
        {"finder", std::nullopt, false},
        {"launchd", "/home/me/bin/launchd", true},
        {"/opt/tools/launchd", "/opt/tools/launchd", false},
        {"launchd ", std::nullopt, false},
        {"helper", "/usr/libexec/helper", true},
        {"helper", "/System/Library/helper", true},
        {"helper", "/sbin/helper", true},
        {"helper", "/usr/sbin/helper", false},
        {"helper", "/SBIN/helper", false},
        {"helper", "usr/libexec/helper", false},
        {"helper", "/usr/libexec", false},
        {"helper", std::nullopt, false},
        {"", std::string(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessManager::isProtectedProcess(c.name, c.path), c.isProtected)
            << c.name << " / " << c.path.value_or("(no path)");
    }
}

TEST(ProcessManagerError, TextFormNamesTheCaseAndQuotesItsMessage)
{
    EXPECT_EQ(ProcessError::protectedProcess().textForm(), "protectedProcess");
    EXPECT_EQ(ProcessError::processNotFound().textForm(), "processNotFound");
    EXPECT_EQ(ProcessError::permissionDenied().textForm(), "permissionDenied");
    EXPECT_EQ(ProcessError::killFailed("Process is still running after kill attempt").textForm(),
              "killFailed(\"Process is still running after kill attempt\")");
    const auto stop = ProcessError::dockerStopFailed("Failed to stop Docker container ab: executionFailed(\"x\\n\")");
    EXPECT_EQ(stop.errorCase(), ProcessError::Case::dockerStopFailed);
    EXPECT_EQ(stop.textForm(),
              "dockerStopFailed(\"Failed to stop Docker container ab: executionFailed(\\\"x\\\\n\\\")\")");
    EXPECT_EQ(std::string(stop.what()), stop.textForm());
    EXPECT_EQ(stop.description(), "Failed to stop Docker container ab: executionFailed(\"x\\n\")");
    EXPECT_FALSE(ProcessError::protectedProcess().description().empty());
}

}  // namespace
}  // namespace tidewell
