#pragma once

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <optional>

namespace tidewell {

// The application's icon in the desktop's system tray: an X11 system tray (XEmbed) or a
// StatusNotifier host, whichever Qt finds. A left and a right click on it are both reported as
// clicked(); it has no menu of its own.
//
// Once made visible it stays so: where the desktop has no tray yet, Qt puts the icon into an
// X11 system tray as soon as one starts. In an X11 system tray the icon asks for the tray's
// common slot in the tray's own pixels, whatever Qt's scale factor, and fills the slot it gets.
//
// GUI thread only.
class StatusItem : public QObject {
    Q_OBJECT

public:
    // The icon's size, in device-independent pixels.
    static constexpr int iconSize = 18;
    // The side of the common tray slot that holds an icon of iconSize, in the tray's own pixels.
    static constexpr int slotSize = 22;

    explicit StatusItem(QObject* parent = nullptr);

    // Whether the desktop shows tray icons at the moment.
    static bool isTrayAvailable();

    void setVisible(bool visible) { tray_.setVisible(visible); }
    void setIcon(const QIcon& icon) { tray_.setIcon(icon); }
    void setToolTip(const QString& text) { tray_.setToolTip(text); }

    // The icon's global geometry; not valid when the tray does not tell it.
    QRect geometry() const { return tray_.geometry(); }
    // The global geometry of the tray that holds the icon: the top-level window that an X11
    // system tray embedded the icon into. Not valid where that is unknown (a StatusNotifier
    // host, no tray yet, not X11).
    QRect trayGeometry() const;

    QSystemTrayIcon& trayIcon() { return tray_; }

    // The icon drawn from the named symbol, or nothing when the symbol cannot be drawn.
    static std::optional<QIcon> symbolIcon(const QString& name);
    // The icon drawn from a letter (the application name's initial) in bold, centred.
    static QIcon letterIcon(const QString& letter);
    // Both icons are drawn afresh for every size and device pixel ratio they are painted at, so
    // they are sharp in a tray of any scale. In room for its own size or more an icon is
    // iconSize; in less (a tray whose pixels are smaller than the application's), it takes the
    // share of that room that it takes of a slot of slotSize, keeping the same margin.

    // One rendering of such an icon at the given device pixel ratio, `edge` device-independent
    // pixels square; a null image where the icon above would be absent. Tray icons carry no
    // colour of their own and must read on light and dark panels alike: the shape is drawn
    // light, inside a thin dark outline, which grows with the edge.
    static QImage symbolImage(const QString& name, qreal devicePixelRatio, qreal edge = iconSize);
    static QImage letterImage(const QString& letter, qreal devicePixelRatio, qreal edge = iconSize);

signals:
    // A left or right click on the icon.
    void clicked();

private:
    QSystemTrayIcon tray_;
};

}  // namespace tidewell
