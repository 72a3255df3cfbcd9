#include "platform/ActivationPolicy.h"

#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

// How the policy reaches the desktop on X11.
//
// Taskbars, pagers and window switchers (Alt+Tab) list the windows of the window manager and
// leave out those whose _NET_WM_STATE holds _NET_WM_STATE_SKIP_TASKBAR (taskbars, and the
// switchers of KWin, Mutter, Xfwm and Openbox) or _NET_WM_STATE_SKIP_PAGER (pagers). The
// accessory policy puts both atoms into the state of every top-level window, the regular policy
// takes both out, and every other atom of the state is kept.
//
// Qt 6.4's xcb plugin has no setting for these atoms, and its window types are no substitute:
// Qt::Tool becomes _NET_WM_WINDOW_TYPE_UTILITY with WM_TRANSIENT_FOR pointing at the client
// leader and no state atom at all, so whether a taskbar lists it is up to each desktop (and it
// changes how the window is stacked and decorated); Qt::Popup and Qt::ToolTip are
// override-redirect windows that no window manager manages, right for menus but not for
// windows. So the state is written here through Qt's own X connection:
//
// - before a window is mapped (as its native window is created, and in its show event, which Qt
//   sends before mapping), the client owns _NET_WM_STATE and writes it itself; Qt reads the
//   property back when it maps the window and adds its own atoms to ours;
// - once a window is mapped, the window manager owns the property, and a change is a
//   _NET_WM_STATE client message to the root window, as EWMH prescribes.

namespace tidewell {

namespace {

using Policy = ActivationPolicy::Policy;

Policy currentPolicy = Policy::regular;

struct X11State {
    xcb_connection_t* connection = nullptr;
    xcb_atom_t netWmState = XCB_ATOM_NONE;
    xcb_atom_t skipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t skipPager = XCB_ATOM_NONE;
};

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Qt's X connection and the three atoms, or nothing when the application does not run on X11.
std::optional<X11State> x11State()
{
    auto* application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = application ? application->connection() : nullptr;
    if (connection == nullptr) {
        return std::nullopt;
    }
    static X11State state;
    if (state.connection != connection) {
        state = {connection, internAtom(connection, "_NET_WM_STATE"),
                 internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                 internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    }
    if (state.netWmState == XCB_ATOM_NONE || state.skipTaskbar == XCB_ATOM_NONE || state.skipPager == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    return state;
}

bool isFollowed(const QWindow* window)
{
    return window != nullptr && window->isTopLevel() && window->handle() != nullptr;
}

// Before mapping: the client's own write of _NET_WM_STATE, the other atoms kept.
void writeState(const X11State& x11, xcb_window_t window, Policy policy)
{
    QList<xcb_atom_t> atoms;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(x11.connection, 0, window, x11.netWmState, XCB_ATOM_ATOM, 0, 1024);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(x11.connection, cookie, nullptr), &std::free);
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i) {
            if (values[i] != x11.skipTaskbar && values[i] != x11.skipPager) {
                atoms.append(values[i]);
            }
        }
    }
    if (policy == Policy::accessory) {
        atoms.append(x11.skipTaskbar);
        atoms.append(x11.skipPager);
    }
    if (atoms.isEmpty()) {
        xcb_delete_property(x11.connection, window, x11.netWmState);
    } else {
        xcb_change_property(x11.connection, XCB_PROP_MODE_REPLACE, window, x11.netWmState, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(atoms.size()), atoms.constData());
    }
    xcb_flush(x11.connection);
}

// After mapping: asks the window manager to add or remove both atoms.
void requestState(const X11State& x11, xcb_window_t window, Policy policy)
{
    const xcb_get_geometry_cookie_t cookie = xcb_get_geometry(x11.connection, window);
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(x11.connection, cookie, nullptr), &std::free);
    if (!geometry) {
        return;
    }
    constexpr std::uint32_t remove = 0;
    constexpr std::uint32_t add = 1;
    constexpr std::uint32_t fromApplication = 1;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x11.netWmState;
    event.data.data32[0] = policy == Policy::accessory ? add : remove;
    event.data.data32[1] = x11.skipTaskbar;
    event.data.data32[2] = x11.skipPager;
    event.data.data32[3] = fromApplication;
    xcb_send_event(x11.connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(x11.connection);
}

// Unmapped windows get the state written, mapped ones through the window manager. `mapping`
// says the window is about to be mapped (its show event), though already marked visible.
void bringIntoLine(QWindow* window, bool mapping)
{
    if (!isFollowed(window)) {
        return;
    }
    const std::optional<X11State> x11 = x11State();
    if (!x11) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (mapping || !window->isVisible()) {
        writeState(*x11, id, currentPolicy);
    } else {
        requestState(*x11, id, currentPolicy);
    }
}

// Watches every window of the application for the two moments before mapping at which the
// state is the client's to write: its native window has just been created, or it is about to be
// shown (Qt sends the show event before it maps the window).
class WindowFollower : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWindowType()) {
            return false;
        }
        const bool created = event->type() == QEvent::PlatformSurface &&
                             static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                                 QPlatformSurfaceEvent::SurfaceCreated;
        if (created || event->type() == QEvent::Show) {
            bringIntoLine(static_cast<QWindow*>(watched), true);
        }
        return false;
    }
};

void followWindows()
{
    static QPointer<WindowFollower> follower;
    if (follower == nullptr && qGuiApp != nullptr) {
        follower = new WindowFollower(qGuiApp);
        qGuiApp->installEventFilter(follower);
    }
}

}  // namespace

void ActivationPolicy::set(Policy policy)
{
    const bool changed = policy != currentPolicy;
    currentPolicy = policy;
    followWindows();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        bringIntoLine(window, false);
    }
    if (changed) {
        emit notifier().changed();
    }
}

ActivationPolicyNotifier& ActivationPolicy::notifier()
{
    static ActivationPolicyNotifier notifier;
    return notifier;
}

ActivationPolicy::Policy ActivationPolicy::current()
{
    return currentPolicy;
}

void ActivationPolicy::applyTo(QWindow* window)
{
    bringIntoLine(window, false);
}

}  // namespace tidewell
