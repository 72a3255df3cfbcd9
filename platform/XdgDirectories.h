#pragma once

#include <QString>

namespace tidewell {

// The user's XDG base directories, looked up afresh on each call. A variable that is unset,
// empty or holds a relative path is ignored, as the base-directory rules require, and the
// folder under the home directory is used instead.
class XdgDirectories {
public:
    XdgDirectories() = delete;

    // $XDG_CONFIG_HOME, else ~/.config.
    static QString configHome();
    // $XDG_STATE_HOME, else ~/.local/state.
    static QString stateHome();
};

}  // namespace tidewell
