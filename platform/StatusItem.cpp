#include "platform/StatusItem.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/Symbols.h"

namespace tidewell {

namespace {

// Light shape, dark rim: the rim carries the shape on a light panel, the shape itself on a
// dark one.
const QColor shapeColor(246, 246, 246);
const QColor outlineColor(28, 28, 30, 230);

// Draws one copy of the icon's shape in `color`, moved by `offset`; false when it cannot.
using ShapeLayer = std::function<bool(QPainter& painter, const QColor& color, QPointF offset)>;

// The shape drawn as a tray icon: first in the outline colour moved one pixel in each of the
// eight directions, then in the shape colour on top.
QImage outlinedIcon(qreal devicePixelRatio, const ShapeLayer& drawShape)
{
    if (!(devicePixelRatio > 0)) {
        return {};
    }
    const int edge = qRound(StatusItem::iconSize * devicePixelRatio);
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if ((dx != 0 || dy != 0) && !drawShape(painter, outlineColor, QPointF(dx, dy))) {
                return {};
            }
        }
    }
    if (!drawShape(painter, shapeColor, QPointF(0, 0))) {
        return {};
    }
    return image;
}

// An xcb reply, freed when it goes.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply)
{
    return {reply, &std::free};
}

QIcon iconFrom(const std::function<QImage(qreal)>& render)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        icon.addPixmap(QPixmap::fromImage(render(ratio)));
    }
    return icon;
}

}  // namespace

StatusItem::StatusItem(QObject* parent) : QObject(parent)
{
    connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the primary (left) click, Context the secondary (right) one.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) {
            emit clicked();
        }
    });
}

QRect StatusItem::trayGeometry() const
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr || !tray_.isVisible()) {
        return {};
    }
    // Qt draws an icon for an X11 system tray in a widget window of its own, which the tray
    // takes into one of its windows; a StatusNotifier host draws the icon itself.
    const QWidget* iconWidget = nullptr;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QSystemTrayIconSys") && widget->windowHandle() != nullptr) {
            iconWidget = widget;
            break;
        }
    }
    if (iconWidget == nullptr) {
        return {};
    }
    // Up from the icon's window to the top-level window it sits in.
    xcb_window_t window = static_cast<xcb_window_t>(iconWidget->windowHandle()->winId());
    xcb_window_t root = XCB_WINDOW_NONE;
    for (;;) {
        const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree) {
            return {};
        }
        root = tree->root;
        if (tree->parent == root || tree->parent == XCB_WINDOW_NONE) {
            break;
        }
        window = tree->parent;
    }
    if (window == static_cast<xcb_window_t>(iconWidget->windowHandle()->winId())) {
        return {};  // not taken into a tray
    }
    const auto geometry = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    const auto origin = owned(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
    if (!geometry || !origin) {
        return {};
    }
    // X works in device pixels, Qt's geometry in device-independent ones.
    const qreal ratio = iconWidget->windowHandle()->devicePixelRatio();
    return QRect(qRound(origin->dst_x / ratio), qRound(origin->dst_y / ratio), qRound(geometry->width / ratio),
                 qRound(geometry->height / ratio));
}

bool StatusItem::isTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QImage StatusItem::symbolImage(const QString& name, qreal devicePixelRatio)
{
    if (!Symbols::contains(name)) {
        return {};
    }
    return outlinedIcon(devicePixelRatio, [&name](QPainter& painter, const QColor& color, QPointF offset) {
        const QRectF box = QRectF(0, 0, iconSize, iconSize).translated(offset);
        return Symbols::paint(painter, box, name, iconSize, color);
    });
}

QImage StatusItem::letterImage(const QString& letter, qreal devicePixelRatio)
{
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPixelSize(14);
    const QSizeF measured = QFontMetricsF(font).size(Qt::TextSingleLine, letter);
    const QPointF origin((iconSize - measured.width()) / 2, (iconSize - measured.height()) / 2);
    return outlinedIcon(devicePixelRatio, [&](QPainter& painter, const QColor& color, QPointF offset) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(origin + offset, measured), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, letter);
        return true;
    });
}

std::optional<QIcon> StatusItem::symbolIcon(const QString& name)
{
    if (symbolImage(name, 1.0).isNull()) {
        return std::nullopt;
    }
    return iconFrom([&name](qreal ratio) { return symbolImage(name, ratio); });
}

QIcon StatusItem::letterIcon(const QString& letter)
{
    return iconFrom([&letter](qreal ratio) { return letterImage(letter, ratio); });
}

}  // namespace tidewell
