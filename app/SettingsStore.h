#pragma once

#include <QString>

#include <string_view>

namespace tidewell {

class UserDefaults;

// The flags kept in the user defaults between runs: each flag's key and the value it has
// before anything is stored (the application's initial value, and what "Reset to Defaults"
// restores). Reads and writes them in one store.
class SettingsStore {
public:
    struct Flag {
        std::string_view key;
        bool defaultValue;
    };

    static constexpr Flag showSystemProcesses{"showSystemProcesses", true};
    static constexpr Flag sortByDeveloperPriority{"sortByDeveloperPriority", true};
    static constexpr Flag showDockIcon{"showDockIcon", false};
    static constexpr Flag showConfirmationDialogs{"showConfirmationDialogs", true};
    static constexpr Flag launchAtLogin{"launchAtLogin", true};

    explicit SettingsStore(UserDefaults& defaults) : defaults_(defaults) {}

    // The stored value, or the flag's default when none (or one of another type) is stored.
    bool load(const Flag& flag) const;
    void save(const Flag& flag, bool value);

private:
    static QString keyOf(const Flag& flag);

    UserDefaults& defaults_;
};

}  // namespace tidewell
