#pragma once

#include <QObject>

class QWindow;

namespace tidewell {

class ActivationPolicyNotifier;

// How Tidewell presents itself on the desktop, for the whole application:
//
// - regular:   its windows are listed like any program's, in the taskbar and the window
//              switcher (Alt+Tab) and on the pager;
// - accessory: it lives in the tray, and its windows are kept out of the taskbar, the window
//              switcher and the pager.
//
// On X11 this is the window-manager state of each top-level window, which taskbars, pagers and
// switchers read: accessory windows carry _NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER in their _NET_WM_STATE property, regular ones carry neither. Elsewhere
// (Wayland, the offscreen platform) the policy is kept but changes no window: Wayland gives an
// ordinary client no way to leave the taskbar.
//
// Everything here is for the GUI thread.
class ActivationPolicy {
public:
    enum class Policy { regular, accessory };

    ActivationPolicy() = delete;

    // Sets the policy and brings every top-level window into line at once. From the first call
    // on, every top-level window follows the policy by itself: as its native window is created
    // and each time it is shown.
    static void set(Policy policy);

    // The policy last set; regular before any.
    static Policy current();

    // Brings `window` (a top-level window) into line with the current policy now. `set` already
    // does this for every window; this is for a window that must carry the policy before the
    // first `set`.
    static void applyTo(QWindow* window);

    // Emits changed() after each set() that gives the policy a new value.
    static ActivationPolicyNotifier& notifier();
};

// For whatever must do more on a change of the policy than its windows' state (a window whose
// kind depends on the policy).
class ActivationPolicyNotifier : public QObject {
    Q_OBJECT

signals:
    void changed();
};

}  // namespace tidewell
