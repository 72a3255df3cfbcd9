/*
 * Runs table-driven checks of the AnalyticsManager facade. Each Case makes one logging call
 * against a recording analytics client, and the test compares the whole list of events it produced
 * (names, parameter maps and each value's type) with the expected list. A "timestamp" that the
 * facade takes itself cannot be predicted. So the test replaces any double timestamp lying between
 * clock readings taken just before and just after the call with the kNow marker, and expectations
 * write kNow in its place. A second group checks setDefaultUserProperties: which user properties
 * it sets and in what order, that it logs no event, and that missing or non-text bundle entries
 * leave their properties unset.
 */
#include "app/AnalyticsManager.h"

#include "platform/Bundle.h"
#include "support/RecordingAnalyticsClient.h"

#include <gtest/gtest.h>

#include <QSysInfo>

#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tidewell {
namespace {

using test::RecordedEvent;
using test::RecordedUserProperty;
using test::ScopedRecordingAnalytics;

// Stands for a "timestamp" that the facade took itself while the call ran.
const double kNow = -1.0;

// Seconds since the epoch as a double, read around each call so that a facade timestamp in that
// unit falls between two readings.
double now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One table row: the test name gtest shows, the call to make and every event it must produce, in
// order.
struct Case {
    std::string name;
    std::function<void()> call;
    std::vector<RecordedEvent> expected;
};

// Lets gtest print a failing parameter as its case name rather than as raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class AnalyticsManagerCalls : public testing::TestWithParam<Case> {};

TEST_P(AnalyticsManagerCalls, SendExactlyTheseEvents)
{
    ScopedRecordingAnalytics analytics;
    // The readings on either side of the call bound any timestamp the facade could have taken
    // during it.
    const double before = now();
    GetParam().call();
    const double after = now();

    // Works on a copy, leaving the recorded events as they came in.
    std::vector<RecordedEvent> events = analytics->events;
    for (auto& event : events) {
        // Events without parameters or without a timestamp are compared as they are.
        if (!event.parameters || !event.parameters->contains("timestamp")) {
            continue;
        }
        const QVariant stamp = event.parameters->value("timestamp");
        // Only a double inside [before, after] counts as the facade's own. A timestamp given as an
        // extra, like the QString "custom" in ClickExtraParametersReplaceFixedOnes, is left alone
        // and must match exactly.
        if (stamp.metaType() == QMetaType::fromType<double>() && stamp.toDouble() >= before &&
            stamp.toDouble() <= after) {
            event.parameters->insert("timestamp", kNow);
        }
    }
    // Vector equality: count, order, names and every parameter value together with its type must
    // match.
    EXPECT_EQ(events, GetParam().expected);
}

// One extra of each kind used here (text, 64-bit integer, double, bool), expected back with the
// same kinds.
const QVariantMap kAnyExtra{{"source", QString("header")}, {"count", qint64(3)}, {"ratio", 0.5}, {"on", true}};

// The last argument turns each row's name into its test name, so names must be unique identifiers.
// The rows fix these rules. A page name appears only when one is given, even an empty one. A page
// view is followed by a screen view whose name and class are both the page name and which takes no
// extras. Scan durations in seconds are truncated to whole milliseconds (1.2349 to 1234, 2.9999 to
// 2999, 0.0009 to 0). Setting values become text ("false", "true", "-5"). latest_version appears
// only when given.
INSTANTIATE_TEST_SUITE_P(
    Table, AnalyticsManagerCalls,
    testing::Values(
        Case{"ClickWithoutPageHasNoPageNameKey", [] { AnalyticsManager::logClick("refresh"); },
             {{"click", QVariantMap{{"button_name", QString("refresh")}, {"timestamp", kNow}}}}},
        Case{"ClickWithPage", [] { AnalyticsManager::logClick("refresh", QString("main")); },
             {{"click",
               QVariantMap{{"button_name", QString("refresh")}, {"timestamp", kNow}, {"page_name", QString("main")}}}}},
        Case{"ClickWithEmptyPageNameKeepsTheKey", [] { AnalyticsManager::logClick("quit", QString()); },
             {{"click", QVariantMap{{"button_name", QString("quit")}, {"timestamp", kNow}, {"page_name", QString()}}}}},
        Case{"ClickExtraParametersAreAddedWithTheirKinds",
             [] { AnalyticsManager::logClick("kill", std::nullopt, kAnyExtra); },
             {{"click", QVariantMap{{"button_name", QString("kill")},
                                    {"timestamp", kNow},
                                    {"source", QString("header")},
                                    {"count", qint64(3)},
                                    {"ratio", 0.5},
                                    {"on", true}}}}},
        Case{"ClickExtraParametersReplaceFixedOnes",
             [] {
                 // Extras override fixed keys of the same name even when they change the value's
                 // type. Because timestamp becomes text here, the kNow replacement does not apply.
                 AnalyticsManager::logClick(
                     "kill", QString("main"),
                     QVariantMap{{"timestamp", QString("custom")}, {"page_name", qint64(7)}, {"button_name", false}});
             },
             {{"click", QVariantMap{{"button_name", false}, {"timestamp", QString("custom")}, {"page_name", qint64(7)}}}}},
        Case{"PageViewIsFollowedByScreenView", [] { AnalyticsManager::logPageView("settings"); },
             {{"page_view", QVariantMap{{"page_name", QString("settings")}, {"timestamp", kNow}}},
              {"screen_view", QVariantMap{{"screen_name", QString("settings")}, {"screen_class", QString("settings")}}}}},
        Case{"PageViewExtrasGoOnlyIntoThePageView",
             [] { AnalyticsManager::logPageView("about", QVariantMap{{"page_name", QString("x")}, {"tab", qint64(2)}}); },
             {{"page_view", QVariantMap{{"page_name", QString("x")}, {"timestamp", kNow}, {"tab", qint64(2)}}},
              {"screen_view", QVariantMap{{"screen_name", QString("about")}, {"screen_class", QString("about")}}}}},
        Case{"ScreenViewWithClass", [] { AnalyticsManager::logScreenView("about", QString("AboutView")); },
             {{"screen_view", QVariantMap{{"screen_name", QString("about")}, {"screen_class", QString("AboutView")}}}}},
        Case{"FeatureUsed", [] { AnalyticsManager::logFeatureUsed("copy_port"); },
             {{"feature_used", QVariantMap{{"feature_name", QString("copy_port")}}}}},
        Case{"FeatureUsedWithExtras",
             [] { AnalyticsManager::logFeatureUsed("search", QVariantMap{{"query_length", qint64(4)}}); },
             {{"feature_used", QVariantMap{{"feature_name", QString("search")}, {"query_length", qint64(4)}}}}},
        Case{"ManualRefresh", [] { AnalyticsManager::logManualRefresh(); },
             {{"feature_used", QVariantMap{{"feature_name", QString("manual_refresh")}}}}},
        Case{"ScanDurationIsTruncatedToMilliseconds", [] { AnalyticsManager::logPortScanCompleted(12, 1.2349); },
             {{"port_scan_completed", QVariantMap{{"ports_found", qint64(12)}, {"scan_duration_ms", qint64(1234)}}}}},
        Case{"ScanShorterThanAMillisecondIsZero", [] { AnalyticsManager::logPortScanCompleted(0, 0.0009); },
             {{"port_scan_completed", QVariantMap{{"ports_found", qint64(0)}, {"scan_duration_ms", qint64(0)}}}}},
        Case{"ScanDurationNeverRoundsUp", [] { AnalyticsManager::logPortScanCompleted(3, 2.9999); },
             {{"port_scan_completed", QVariantMap{{"ports_found", qint64(3)}, {"scan_duration_ms", qint64(2999)}}}}},
        Case{"KillAttempted", [] { AnalyticsManager::logPortKillAttempted(3000, "node", false); },
             {{"port_kill_attempted",
               QVariantMap{{"port", qint64(3000)}, {"process_name", QString("node")}, {"success", false}}}}},
        Case{"SettingBooleanFalseIsText", [] { AnalyticsManager::logSettingsChanged("showDockIcon", false); },
             {{"settings_changed",
               QVariantMap{{"setting_name", QString("showDockIcon")}, {"setting_value", QString("false")}}}}},
        Case{"SettingBooleanTrueIsText", [] { AnalyticsManager::logSettingsChanged("launchAtLogin", true); },
             {{"settings_changed",
               QVariantMap{{"setting_name", QString("launchAtLogin")}, {"setting_value", QString("true")}}}}},
        Case{"SettingIntegerIsDecimalText",
             [] { AnalyticsManager::logSettingsChanged("refreshInterval", QVariant::fromValue(qint64(-5))); },
             {{"settings_changed",
               QVariantMap{{"setting_name", QString("refreshInterval")}, {"setting_value", QString("-5")}}}}},
        Case{"SettingTextStaysText", [] { AnalyticsManager::logSettingsChanged("theme", QString("dark")); },
             {{"settings_changed", QVariantMap{{"setting_name", QString("theme")}, {"setting_value", QString("dark")}}}}},
        Case{"VersionCheckWithoutLatestVersion", [] { AnalyticsManager::logVersionCheck("1.0.0", std::nullopt, false); },
             {{"version_check", QVariantMap{{"current_version", QString("1.0.0")}, {"update_available", false}}}}},
        Case{"VersionCheckWithLatestVersion",
             [] { AnalyticsManager::logVersionCheck("1.0.0", QString("1.2.0"), true); },
             {{"version_check", QVariantMap{{"current_version", QString("1.0.0")},
                                            {"update_available", true},
                                            {"latest_version", QString("1.2.0")}}}}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Runs setDefaultUserProperties on one bundle under a fresh recording client and returns the
// properties it set, in order; setting them must log no event.
std::vector<RecordedUserProperty> userPropertiesFor(const Bundle& bundle)
{
    ScopedRecordingAnalytics analytics;
    AnalyticsManager::setDefaultUserProperties(bundle);
    EXPECT_TRUE(analytics->events.empty());
    return analytics->userProperties;
}

TEST(AnalyticsManagerUserProperties, AllKeysPresentSetsFourPropertiesInOrder)
{
    // The short version string feeds both app_version and current_version, the version key feeds
    // build_number, and os_version comes from QSysInfo.
    const Bundle bundle({{Bundle::shortVersionStringKey, QString("2.3.4")}, {Bundle::versionKey, QString("87")}});
    EXPECT_EQ(userPropertiesFor(bundle), (std::vector<RecordedUserProperty>{
                                             {"os_version", QSysInfo::prettyProductName()},
                                             {"app_version", "2.3.4"},
                                             {"current_version", "2.3.4"},
                                             {"build_number", "87"},
                                         }));
}

TEST(AnalyticsManagerUserProperties, MissingOrNonTextKeysLeaveTheirPropertiesUnset)
{
    // Without the version key only build_number is missing; the other three still follow in order.
    const Bundle withoutBuild({{Bundle::shortVersionStringKey, QString("2.3.4")}});
    EXPECT_EQ(userPropertiesFor(withoutBuild), (std::vector<RecordedUserProperty>{
                                                   {"os_version", QSysInfo::prettyProductName()},
                                                   {"app_version", "2.3.4"},
                                                   {"current_version", "2.3.4"},
                                               }));

    // A short version that is an integer, not text, drops app_version and current_version while
    // build_number is still set.
    const Bundle withoutVersion({{Bundle::shortVersionStringKey, qint64(2)}, {Bundle::versionKey, QString("87")}});
    EXPECT_EQ(userPropertiesFor(withoutVersion), (std::vector<RecordedUserProperty>{
                                                     {"os_version", QSysInfo::prettyProductName()},
                                                     {"build_number", "87"},
                                                 }));

    // An empty bundle leaves os_version alone, which is set in every case.
    EXPECT_EQ(userPropertiesFor(Bundle({})),
              (std::vector<RecordedUserProperty>{{"os_version", QSysInfo::prettyProductName()}}));
}

TEST(AnalyticsManagerUserProperties, DefaultUsesTheApplicationBundle)
{
    ScopedRecordingAnalytics analytics;
    // With no argument the application's main bundle is used.
    AnalyticsManager::setDefaultUserProperties();
    // Four properties means the main bundle has both version keys as text; index 1 is app_version,
    // after os_version.
    ASSERT_EQ(analytics->userProperties.size(), 4u);
    EXPECT_EQ(analytics->userProperties[1], (RecordedUserProperty{"app_version", Bundle::main().infoString(Bundle::shortVersionStringKey).value()}));
}

}  // namespace
}  // namespace tidewell
