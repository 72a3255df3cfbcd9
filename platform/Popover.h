#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QRect>
#include <QSize>

#include <memory>

class QQuickWindow;

namespace tidewell {

// The panel's window: one frameless window that opens next to the tray icon and is meant to go
// away as soon as the user turns to something else.
//
// It never closes by itself. A press anywhere outside it, an Escape that nothing inside it takes,
// or the loss of the keyboard focus while it is shown, is reported as dismissRequested(); its
// owner decides what closing means and calls close(). Closing also closes whatever Qt Quick
// Controls popup (menu, dialog, sheet) is open inside the window, each through its own close(),
// so that the panel never comes back with a stale menu or alert.
//
// On X11, while it is shown, the window holds the pointer and the keyboard, as a menu does:
//
// - the pointer grab makes every press on the screen reach it, a press on the tray icon
//   included, whatever is open inside the window;
// - the keyboard grab makes typing reach it whether or not a window manager gives it the focus:
//   under the accessory policy it is an override-redirect popup, which a window manager neither
//   manages nor focuses, so without the grab keys would go on to the window that had the focus.
//   Closing ends both grabs, and the keys go back where they went before.
//
// Where a grab is refused (another program holds the pointer or the keyboard, or the display
// server has no grabs), the window still asks for the focus, and its loss is reported.
//
// The kind of window follows the activation policy, also while it is shown: a popup under the
// accessory policy, which no taskbar lists; a frameless managed window under the regular one, so
// that the taskbar lists Tidewell while its panel is open.
//
// GUI thread only.
class Popover : public QObject {
    Q_OBJECT

public:
    // The window's size, in device-independent pixels.
    static constexpr QSize contentSize{520, 560};
    // Space left between the tray icon (or the pointer) and the window.
    static constexpr int anchorGap = 4;

    explicit Popover(QObject* parent = nullptr);
    ~Popover() override;
    Popover(const Popover&) = delete;
    Popover& operator=(const Popover&) = delete;

    // Puts `item` into the window, filling it; the popover owns it from then on and deletes it
    // before its window. Replaces (and deletes) an earlier content.
    void setContent(QQuickItem* item);
    QQuickItem* content() const { return content_; }

    QQuickWindow* window() const { return window_.get(); }

    bool isShown() const;

    // Shows the window next to `anchor`, the tray icon's global geometry, or at the pointer when
    // `anchor` is not valid, clear of `tray` (the global geometry of the tray that holds the
    // icon, where known), wholly inside the available area of the screen it opens on, and gives
    // it the keyboard focus.
    void show(const QRect& anchor, const QRect& tray = QRect());
    // Closes the popups open inside the window, ends the grabs and hides the window. Reports
    // nothing.
    void close();

    // Where the window's top-left corner goes for a tray icon at `anchor` (global; invalid when
    // unknown, then `pointer` stands in for it) on a screen with the given full and available
    // geometry:
    //
    // - below an icon in a panel at the top of the screen, above one at the bottom, beside one
    //   at the left or right edge, centred on the icon along the panel;
    // - the panel's edge is the side of the available area the icon lies beyond (the space a
    //   desktop keeps for its panels); when the icon lies inside that area (the desktop reserves
    //   nothing), the nearest screen edge, where a horizontal panel wins unless a side is nearer
    //   by more than `cornerSlack` (which settles an icon in a corner);
    // - beside a tray whose geometry is known (`tray`, valid, holding the icon and longer one way
    //   than the other), that tray's run settles the edge instead: a tray that runs down the
    //   screen is a side panel, one that runs across it a top or bottom panel, on the side of
    //   the screen's middle it lies on; the window then opens beyond the whole tray, never over
    //   it (a tray strip that the desktop does not reserve, at a corner of the screen, is
    //   otherwise taken for a panel along the nearer edge);
    // - then moved the least needed to lie wholly inside `available`; a window larger than the
    //   area keeps its top-left corner at the area's.
    static QPoint placement(const QRect& anchor, const QPoint& pointer, const QRect& screen, const QRect& available,
                            const QSize& size = contentSize, const QRect& tray = QRect());
    static constexpr int cornerSlack = 48;

signals:
    // A press outside the shown window, an Escape that nothing in it took, or the shown window
    // lost the keyboard focus.
    void dismissRequested();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void takeInput();
    void releaseInput();
    void closePopups();
    // Maps the window as the kind the policy wants, at the place it has, and asks for the focus.
    void present();
    void onActiveChanged();
    void onPolicyChanged();
    // The window's kind under the current activation policy.
    static Qt::WindowFlags flagsForPolicy();

    std::unique_ptr<QQuickWindow> window_;
    QPointer<QQuickItem> content_;
    // Set while the shown window holds the pointer and keyboard grabs.
    bool grabbing_ = false;
    // Set once the shown window has had the focus, so that only a loss counts, not the moment
    // before it first arrives.
    bool hadFocus_ = false;
};

}  // namespace tidewell
