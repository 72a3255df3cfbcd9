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
// It never closes by itself. A press anywhere outside it, or the loss of the keyboard focus
// while it is shown, is reported as dismissRequested(); its owner decides what closing means and
// calls close().
//
// On X11 the window is a popup: override-redirect, so no window manager frames, moves or lists
// it, and while it is shown it holds a pointer grab, so that every press on the screen reaches
// it, a press on the tray icon included. Where the grab is refused (another program holds the
// pointer, or the display server has no grabs), only the loss of focus is reported. The window
// asks for the keyboard focus each time it is shown, so that its text fields can be typed into.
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
    // `anchor` is not valid, wholly inside the available area of the screen it opens on, and
    // gives it the keyboard focus.
    void show(const QRect& anchor);
    // Hides the window (and so ends its pointer grab). Reports nothing.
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
    // - then moved the least needed to lie wholly inside `available`; a window larger than the
    //   area keeps its top-left corner at the area's.
    static QPoint placement(const QRect& anchor, const QPoint& pointer, const QRect& screen, const QRect& available,
                            const QSize& size = contentSize);
    static constexpr int cornerSlack = 48;

signals:
    // A press outside the shown window, or the shown window lost the keyboard focus.
    void dismissRequested();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void grabPointer();
    void onActiveChanged();

    std::unique_ptr<QQuickWindow> window_;
    QPointer<QQuickItem> content_;
    // Set while the shown window holds the pointer grab.
    bool grabbing_ = false;
    // Set once the shown window has had the focus, so that only a loss counts, not the moment
    // before it first arrives.
    bool hadFocus_ = false;
};

}  // namespace tidewell
