#include "AppStateFixture.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tidewell::test {
namespace {

namespace fs = std::filesystem;

const std::string failurePrefix = "Failed to update launch at login: ";

const QStringList flagKeys{"showSystemProcesses", "sortByDeveloperPriority", "showDockIcon",
                           "showConfirmationDialogs", "launchAtLogin"};

class AppStateSettings : public AppStateTest {
protected:
    // The five stored flags as "key=value", "key=absent" when not stored as a Boolean.
    QStringList storedFlags()
    {
        QStringList result;
        for (const QString& key : flagKeys) {
            const auto value = defaults_.boolValue(key);
            result.append(key + "=" + (value ? (*value ? "true" : "false") : "absent"));
        }
        return result;
    }

    QSet<qint64> storedFavorites()
    {
        const auto data = defaults_.dataValue("favorites");
        QSet<qint64> result;
        if (data) {
            for (const QJsonValue& v : QJsonDocument::fromJson(*data).array()) {
                result.insert(v.toInteger());
            }
        }
        return result;
    }
};

TEST_F(AppStateSettings, FirstLaunchTakesTheDefaultsRegistersAndStoresTheFlags)
{
    AppState& state = makeState();

    EXPECT_TRUE(state.showSystemProcesses());
    EXPECT_TRUE(state.sortByDeveloperPriority());
    EXPECT_FALSE(state.showDockIcon());
    EXPECT_TRUE(state.showConfirmationDialogs());
    EXPECT_TRUE(state.launchAtLogin());
    EXPECT_FALSE(state.showOnlyFavorites());
    EXPECT_TRUE(state.searchText().isEmpty());
    EXPECT_TRUE(state.favorites().isEmpty());
    EXPECT_FALSE(state.isScanning());
    EXPECT_FALSE(state.isPopoverOpen());
    EXPECT_FALSE(state.lastScanDate());
    EXPECT_FALSE(state.errorMessage());
    EXPECT_EQ(state.refreshTimer(), nullptr);
    EXPECT_EQ(scanner_->calls(), 0) << "creating the state does not scan";

    EXPECT_TRUE(fs::is_regular_file(entryPath()));
    EXPECT_EQ(loginItem_->status(), LoginItem::Status::enabled);
    EXPECT_EQ(storedFlags(), (QStringList{"showSystemProcesses=true", "sortByDeveloperPriority=true",
                                          "showDockIcon=false", "showConfirmationDialogs=true",
                                          "launchAtLogin=true"}));
    EXPECT_FALSE(defaults_.dataValue("favorites")) << "loading stores no favourites";
}

TEST_F(AppStateSettings, StoredFlagsLoadAndWrongTypesCountAsAbsent)
{
    defaults_.setBool("showSystemProcesses", false);
    defaults_.setBool("sortByDeveloperPriority", false);
    defaults_.setBool("showDockIcon", true);
    defaults_.setData("showConfirmationDialogs", "false");  // bytes, not a Boolean
    defaults_.setData("launchAtLogin", "true");

    AppState& state = makeState();
    EXPECT_FALSE(state.showSystemProcesses());
    EXPECT_FALSE(state.sortByDeveloperPriority());
    EXPECT_TRUE(state.showDockIcon());
    EXPECT_TRUE(state.showConfirmationDialogs());
    EXPECT_TRUE(state.launchAtLogin());
    // Loading runs the filters with the loaded flags: the system process is hidden and the
    // order is by number alone, the developer port 8080 last.
    state.setPorts({port(8080), port(631, process(7, "cupsd", true)), port(22)});
    ASSERT_TRUE(state.filteredPorts().empty()) << "storing the ports alone does not filter";
    state.loadSettings();
    EXPECT_EQ(numbers(state.filteredPorts()), (std::vector<std::int64_t>{22, 8080}));
}

TEST_F(AppStateSettings, SaveSettingsWritesTheFiveFlagsOnly)
{
    AppState& state = makeState();
    state.setShowSystemProcesses(false);
    state.setShowDockIcon(true);
    state.setShowOnlyFavorites(true);
    EXPECT_EQ(storedFlags()[0], "showSystemProcesses=true") << "a flag change alone is not stored";

    state.saveSettings();
    EXPECT_EQ(storedFlags(), (QStringList{"showSystemProcesses=false", "sortByDeveloperPriority=true",
                                          "showDockIcon=true", "showConfirmationDialogs=true",
                                          "launchAtLogin=true"}));
    EXPECT_FALSE(defaults_.boolValue("showOnlyFavorites"));

    // A new run reads them back, and starts with favourites-only off.
    state_.reset();
    AppState& next = makeState();
    EXPECT_FALSE(next.showSystemProcesses());
    EXPECT_TRUE(next.showDockIcon());
    EXPECT_FALSE(next.showOnlyFavorites());
}

TEST_F(AppStateSettings, FavouritesRoundTripAsACompactJsonArray)
{
    AppState& state = makeState();
    state.toggleFavorite(3000);
    state.toggleFavorite(22);
    state.toggleFavorite(5432);
    state.toggleFavorite(5432);  // twice: back as it was, and stored again
    EXPECT_EQ(state.favorites(), (QSet<qint64>{3000, 22}));

    const QByteArray record = *defaults_.dataValue("favorites");
    EXPECT_TRUE(record == "[3000,22]" || record == "[22,3000]") << record.toStdString();

    state_.reset();
    EXPECT_EQ(makeState().favorites(), (QSet<qint64>{3000, 22}));
}

TEST_F(AppStateSettings, FavouritesRecordsLoadAsASetOrNotAtAll)
{
    struct Case {
        QByteArray record;
        QSet<qint64> expected;
    };
    const Case cases[] = {
        {"[8080,22,8080,3000]", {22, 3000, 8080}},
        {" [ 5, 1 ] ", {1, 5}},
        {"[]", {}},
        {"[9007199254740993]", {9007199254740993LL}},
        // Damaged records are ignored as a whole.
        {"[1,\"2\"]", {}},
        {"[1,2.5]", {}},
        {"[1,null]", {}},
        {"[[1]]", {}},
        {"{\"a\":1}", {}},
        {"3000", {}},
        {"[1,", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        defaults_.setData("favorites", c.record);
        state_.reset();
        EXPECT_EQ(makeState().favorites(), c.expected) << c.record.toStdString();
    }

    // Not stored as data at all.
    defaults_.setBool("favorites", true);
    state_.reset();
    EXPECT_TRUE(makeState().favorites().isEmpty());
}

TEST_F(AppStateSettings, StoredFalseUnregistersAndStoresTheFlags)
{
    ASSERT_TRUE(loginItem_->registerItem());
    defaults_.setBool("launchAtLogin", false);

    AppState& state = makeState();
    EXPECT_FALSE(state.launchAtLogin());
    EXPECT_FALSE(fs::exists(entryPath()));
    EXPECT_EQ(defaults_.boolValue("launchAtLogin"), false);
    EXPECT_EQ(defaults_.boolValue("showSystemProcesses"), true) << "all five flags stored after the change";

    // Turning it on registers again; setting the value that matches the status saves nothing.
    state.setLaunchAtLogin(true);
    EXPECT_EQ(loginItem_->status(), LoginItem::Status::enabled);
    EXPECT_EQ(defaults_.boolValue("launchAtLogin"), true);
    state.setShowDockIcon(true);
    state.setLaunchAtLogin(true);
    EXPECT_EQ(defaults_.boolValue("showDockIcon"), false);
}

TEST_F(AppStateSettings, StoredTrueGivesWayToAnEntryTheDesktopSwitchedOff)
{
    ASSERT_TRUE(loginItem_->registerItem());
    std::string entry = readFile(entryPath());
    entry.replace(entry.find("Hidden=false"), 12, "Hidden=true");
    writeFile(entryPath(), entry);
    ASSERT_EQ(loginItem_->status(), LoginItem::Status::requiresApproval);
    defaults_.setBool("launchAtLogin", true);

    // Stored true cannot switch the entry back on; the status then turns the flag off, which
    // removes the entry and stores the flags.
    AppState& state = makeState();
    EXPECT_FALSE(state.launchAtLogin());
    EXPECT_EQ(loginItem_->status(), LoginItem::Status::notRegistered);
    EXPECT_EQ(defaults_.boolValue("launchAtLogin"), false);
}

TEST_F(AppStateSettings, FailedRegistrationPrintsSetsTheFlagBackAndTriesOnceMore)
{
    // A regular file where the autostart folder should be: registering cannot create it.
    writeFile(autostartDir(), "in the way");
    std::vector<std::string> lines = captureLines([&] { makeState(); });

    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].starts_with(failurePrefix)) << lines[0];
    EXPECT_GT(lines[0].size(), failurePrefix.size());
    EXPECT_FALSE(state_->launchAtLogin());
    // The restored value matched the status (nothing registered), so nothing was saved.
    EXPECT_FALSE(defaults_.boolValue("launchAtLogin"));
    EXPECT_TRUE(fs::is_regular_file(autostartDir()));

    // The flag changes of a failure: the wanted value, then the one set back.
    ChangeLog log(*state_);
    lines = captureLines([&] { state_->setLaunchAtLogin(true); });
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(log.entries, (QStringList{"launchAtLogin", "launchAtLogin"}));
    EXPECT_FALSE(state_->launchAtLogin());
}

TEST_F(AppStateSettings, SecondFailureIsOnlyPrinted)
{
    AppState& state = makeState();
    ASSERT_TRUE(state.launchAtLogin());
    // A folder in place of the entry: it can be neither written over nor removed, and its
    // status is "not found", so setting the flag back tries to remove it, and fails again.
    fs::remove(entryPath());
    writeFile(entryPath() / "blocker", "x");
    ASSERT_EQ(loginItem_->status(), LoginItem::Status::notFound);
    defaults_.setBool("launchAtLogin", true);

    ChangeLog log(*state_);
    const std::vector<std::string> lines = captureLines([&] { state.setLaunchAtLogin(true); });

    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].starts_with(failurePrefix));
    EXPECT_TRUE(lines[1].starts_with(failurePrefix));
    EXPECT_EQ(log.entries, (QStringList{"launchAtLogin", "launchAtLogin"}));
    EXPECT_FALSE(state.launchAtLogin());
    EXPECT_EQ(defaults_.boolValue("launchAtLogin"), true) << "nothing saved after failures";
}

}  // namespace
}  // namespace tidewell::test
