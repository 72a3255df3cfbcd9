/*
 * Paints the workspace's application icon for `path_` as a centred square whose edge
 * ProcessIconView::itemEdge derives from `size_`, clipped to rounded corners. Each setter returns
 * early on an unchanged value; otherwise it emits its notify signal and asks for a repaint. The
 * size setter also resets the implicit size, so layouts follow the new edge.
 */
#include "panel/AppIconView.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include "panel/ProcessIconView.h"
#include "platform/Workspace.h"

namespace tidewell {

namespace {

constexpr qreal kCornerRadius = 6;

}  // namespace

AppIconView::AppIconView(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    const int edge = ProcessIconView::itemEdge(size_);
    setImplicitSize(edge, edge);
    // The view is the connection's context object, so Qt drops the connection when the view is
    // destroyed.
    connect(Workspace::current(), &Workspace::iconsChanged, this, [this] { update(); });
}

void AppIconView::setPath(const QString& path)
{
    if (path == path_) {
        return;
    }
    path_ = path;
    emit pathChanged();
    update();
}

void AppIconView::setIconSize(qreal size)
{
    if (size == size_) {
        return;
    }
    size_ = size;
    const int edge = ProcessIconView::itemEdge(size_);
    setImplicitSize(edge, edge);
    emit iconSizeChanged();
    update();
}

void AppIconView::paint(QPainter* painter)
{
    const int edge = ProcessIconView::itemEdge(size_);
    if (edge <= 0) {
        return;
    }
    const QIcon icon = Workspace::current()->applicationIcon(path_);
    // A null icon leaves the item blank, but its implicit size stays, so the layout keeps the
    // slot.
    if (icon.isNull()) {
        return;
    }
    // Asking for the pixmap at the physical pixel ratio keeps it sharp on high-density screens.
    // Before the item has a window, 1.0 is used.
    const qreal ratio = window() != nullptr ? window()->effectiveDevicePixelRatio() : 1.0;
    // For example, a 40×40 item with a 32-pixel edge gets its target at (4, 4).
    const QRectF target((width() - edge) / 2, (height() - edge) / 2, edge, edge);
    // Themes hold icons in a few fixed sizes; the nearest one is stretched to the square.
    const QPixmap pixmap = icon.pixmap(QSize(edge, edge), ratio);
    QPainterPath clip;
    clip.addRoundedRect(target, kCornerRadius, kCornerRadius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

}  // namespace tidewell
