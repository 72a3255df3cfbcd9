#pragma once

#include <QString>
#include <QStringList>

namespace tidewell {

// The user's XDG base directories, looked up afresh on each call. A variable that is unset,
// empty or holds a relative path is ignored, as the base-directory rules require, and the
// default is used instead.
class XdgDirectories {
public:
    XdgDirectories() = delete;

    // $XDG_CONFIG_HOME, else ~/.config.
    static QString configHome();
    // $XDG_STATE_HOME, else ~/.local/state.
    static QString stateHome();
    // $XDG_DATA_HOME, else ~/.local/share.
    static QString dataHome();
    // $XDG_CACHE_HOME, else ~/.cache.
    static QString cacheHome();
    // The absolute folders of $XDG_DATA_DIRS in their order (relative ones dropped); when none
    // is left, /usr/local/share and /usr/share.
    static QStringList dataDirs();
};

}  // namespace tidewell
