#include "platform/StatusItem.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include "platform/Symbols.h"

namespace tidewell {

namespace {

// Light shape, dark rim: the rim carries the shape on a light panel, the shape itself on a
// dark one.
const QColor shapeColor(246, 246, 246);
const QColor outlineColor(28, 28, 30, 230);

// Draws one copy of the icon's shape in `color`, moved by `offset`; false when it cannot.
using ShapeLayer = std::function<bool(QPainter& painter, const QColor& color, QPointF offset)>;

// The shape drawn as a tray icon `edge` pixels square: first in the outline colour moved one
// pixel in each of the eight directions, then in the shape colour on top. The shape is drawn in
// a square of iconSize, scaled to `edge`.
QImage outlinedIcon(qreal edge, qreal devicePixelRatio, const ShapeLayer& drawShape)
{
    if (!(devicePixelRatio > 0) || !(edge > 0)) {
        return {};
    }
    const int pixels = qRound(edge * devicePixelRatio);
    if (pixels <= 0) {
        return {};
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.scale(edge / StatusItem::iconSize, edge / StatusItem::iconSize);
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

// An icon rendered for each size and device pixel ratio it is painted at, from a function that
// gives the picture for an edge in device-independent pixels and a device pixel ratio. A fixed
// set of pixmaps would be scaled to the tray's slot, and blurred by it.
class RenderedIconEngine : public QIconEngine {
public:
    using Render = std::function<QImage(qreal edge, qreal devicePixelRatio)>;

    explicit RenderedIconEngine(Render render) : render_(std::move(render)) {}

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int room = std::min(size.width(), size.height());
        if (room >= StatusItem::iconSize) {
            return {StatusItem::iconSize, StatusItem::iconSize};
        }
        const int edge = std::max(0, room * StatusItem::iconSize / StatusItem::slotSize);
        return {edge, edge};
    }

    // `rect` is the square that QIcon::paint() chose with actualSize(), centred in the room.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const int edge = std::min(rect.width(), rect.height());
        const QImage image = render_(edge, painter->device()->devicePixelRatio());
        if (!image.isNull()) {
            painter->drawImage(QRectF(rect.x() + (rect.width() - edge) / 2, rect.y() + (rect.height() - edge) / 2,
                                      edge, edge),
                               image);
        }
    }

    // What paint() draws in a room of `size` device pixels, as QIcon::paint() centres it.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        if (size.isEmpty() || !(scale > 0)) {
            return {};
        }
        QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(scale);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        QIcon(clone()).paint(&painter, QRect(QPoint(0, 0), (QSizeF(size) / scale).toSize()), Qt::AlignCenter, mode,
                             state);
        painter.end();
        return QPixmap::fromImage(canvas);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QIconEngine* clone() const override { return new RenderedIconEngine(render_); }
    QString key() const override { return QStringLiteral("TidewellRendered"); }

private:
    Render render_;
};

QIcon iconFrom(RenderedIconEngine::Render render)
{
    return QIcon(new RenderedIconEngine(std::move(render)));
}

// The class of the window that Qt puts into an X11 system tray for a tray icon.
constexpr const char* trayWindowClass = "QSystemTrayIconSys";

// Qt's window for an X11 system tray asks for 22 by 22 device-independent pixels, the common
// slot at a scale factor of 1. At 2 that is 44 by 44 of the tray's pixels: a tray of 24 pixels
// gives it a slot 22 high and 44 wide, and the icon sits off to one side of where the tray's
// own icons would. So the window asks for a slot of slotSize in the tray's pixels, whatever the
// scale, and takes whatever size the tray then gives it. Qt asks the tray to take the window
// right after making its native window, so it is fitted then: every time Qt makes one (a
// tray that restarts gets a new one).
class TrayWindowFit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WinIdChange && watched->isWidgetType() && watched->inherits(trayWindowClass)) {
            fit(*static_cast<QWidget*>(watched));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void fit(QWidget& window)
    {
        const QWindow* handle = window.windowHandle();
        if (handle == nullptr || !(handle->devicePixelRatio() > 0)) {
            return;
        }
        const int side = std::max(1, qRound(StatusItem::slotSize / handle->devicePixelRatio()));
        const QSize slot(side, side);
        if (window.minimumSize() != slot) {
            window.setMinimumSize(slot);
            window.resize(slot);
        }
    }
};

}  // namespace

StatusItem::StatusItem(QObject* parent) : QObject(parent)
{
    // An event filter on the application sees the events of every object; only the tray's
    // window is told when its native window comes.
    QCoreApplication::instance()->installEventFilter(new TrayWindowFit(this));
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
        if (widget->inherits(trayWindowClass) && widget->windowHandle() != nullptr) {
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

QImage StatusItem::symbolImage(const QString& name, qreal devicePixelRatio, qreal edge)
{
    if (!Symbols::contains(name)) {
        return {};
    }
    return outlinedIcon(edge, devicePixelRatio, [&name](QPainter& painter, const QColor& color, QPointF offset) {
        const QRectF box = QRectF(0, 0, iconSize, iconSize).translated(offset);
        return Symbols::paint(painter, box, name, iconSize, color);
    });
}

QImage StatusItem::letterImage(const QString& letter, qreal devicePixelRatio, qreal edge)
{
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPixelSize(14);
    const QSizeF measured = QFontMetricsF(font).size(Qt::TextSingleLine, letter);
    const QPointF origin((iconSize - measured.width()) / 2, (iconSize - measured.height()) / 2);
    return outlinedIcon(edge, devicePixelRatio, [&](QPainter& painter, const QColor& color, QPointF offset) {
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
    return iconFrom([name](qreal edge, qreal ratio) { return symbolImage(name, ratio, edge); });
}

QIcon StatusItem::letterIcon(const QString& letter)
{
    return iconFrom([letter](qreal edge, qreal ratio) { return letterImage(letter, ratio, edge); });
}

}  // namespace tidewell
