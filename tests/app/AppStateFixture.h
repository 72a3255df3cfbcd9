#pragma once

// Shared pieces of the AppState tests: a log of the state's change signals, and a fixture
// with a user-defaults file and an autostart folder of its own.

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"
#include "services/Port.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/StateFakes.h"
#include "support/TestSupport.h"

namespace tidewell::test {

// The names of the state's change signals in the order they were emitted; an animated change
// shows as "animated(<ms>)" ... "animatedEnd".
class ChangeLog {
public:
    explicit ChangeLog(AppState& state)
    {
        const auto add = [&](auto signal, const char* name) {
            QObject::connect(&state, signal, &receiver_, [this, name] { entries.append(QString::fromLatin1(name)); });
        };
        add(&AppState::portsChanged, "ports");
        add(&AppState::filteredPortsChanged, "filteredPorts");
        add(&AppState::searchTextChanged, "searchText");
        add(&AppState::isScanningChanged, "isScanning");
        add(&AppState::lastScanDateChanged, "lastScanDate");
        add(&AppState::favoritesChanged, "favorites");
        add(&AppState::showSystemProcessesChanged, "showSystemProcesses");
        add(&AppState::showOnlyFavoritesChanged, "showOnlyFavorites");
        add(&AppState::sortByDeveloperPriorityChanged, "sortByDeveloperPriority");
        add(&AppState::showDockIconChanged, "showDockIcon");
        add(&AppState::showConfirmationDialogsChanged, "showConfirmationDialogs");
        add(&AppState::launchAtLoginChanged, "launchAtLogin");
        add(&AppState::errorMessageChanged, "errorMessage");
        add(&AppState::isPopoverOpenChanged, "isPopoverOpen");
        QObject::connect(&state, &AppState::animatedChangeBegan, &receiver_,
                         [this](int ms, const QEasingCurve&) { entries.append(QStringLiteral("animated(%1)").arg(ms)); });
        QObject::connect(&state, &AppState::animatedChangeEnded, &receiver_,
                         [this] { entries.append(QStringLiteral("animatedEnd")); });
    }

    QStringList entries;

private:
    QObject receiver_;
};

// A state with its own user-defaults file and its own XDG config folder (so its login item is
// `<temp>/config/autostart/tidewell.desktop`), a scripted scanner and a recording analytics
// client. The state itself is made by makeState(), so that tests can prepare the stored
// settings first.
class AppStateTest : public ::testing::Test {
protected:
    std::filesystem::path configDir() const { return dir_.path() / "config"; }
    std::filesystem::path autostartDir() const { return configDir() / "autostart"; }
    std::filesystem::path entryPath() const { return autostartDir() / "tidewell.desktop"; }
    QString settingsPath() const { return QString::fromStdString((dir_.path() / "settings" / "Tidewell.conf").string()); }

    AppState& makeState()
    {
        state_ = std::make_unique<AppState>(defaults_, *loginItem_, [scanner = scanner_] { return (*scanner)(); });
        return *state_;
    }

    // Runs the event loop until `condition` holds; false on time-out.
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    TempDir dir_;
    ScopedEnv configHome_{"XDG_CONFIG_HOME", configDir().string()};
    ScopedRecordingAnalytics analytics_;
    UserDefaults defaults_{settingsPath()};
    std::unique_ptr<LoginItem> loginItem_ = std::make_unique<LoginItem>();
    std::shared_ptr<ScriptedScanner> scanner_ = std::make_shared<ScriptedScanner>();
    std::unique_ptr<AppState> state_;
};

}  // namespace tidewell::test
