/*
 * Derives badge geometry from Theme constants and paints its background. The compact flag changes
 * only the horizontal padding, and the colour is resolved against a palette only when painting.
 * sizeFor, contentRect and padding all use the same paddings, so content placed with contentRect
 * fits a badge sized with sizeFor.
 */
#include "panel/BadgeStyle.h"

#include <QPainter>
#include <QPalette>

#include "panel/Theme.h"

namespace tidewell {

BadgeStyle::BadgeStyle(AdaptiveColor color, bool isCompact) : color_(color), isCompact_(isCompact) {}

const QFont& BadgeStyle::font()
{
    return Theme::badgeFont();
}

QColor BadgeStyle::foreground()
{
    return QColor(Qt::white);
}

qreal BadgeStyle::horizontalPadding() const
{
    return isCompact_ ? Theme::spacing4 : Theme::badgeHorizontalPadding;
}

qreal BadgeStyle::verticalPadding()
{
    return Theme::badgeVerticalPadding;
}

qreal BadgeStyle::height()
{
    return Theme::badgeHeight;
}

qreal BadgeStyle::cornerRadius()
{
    return Theme::badgeCornerRadius;
}

QMarginsF BadgeStyle::padding() const
{
    const qreal horizontal = horizontalPadding();
    return {horizontal, verticalPadding(), horizontal, verticalPadding()};
}

QSizeF BadgeStyle::sizeFor(const QSizeF& contentSize) const
{
    // The content's height is ignored. Content 30 wide gets a badge 30 + 2 × horizontal padding
    // wide, always at the badge height.
    return {contentSize.width() + 2 * horizontalPadding(), height()};
}

QRectF BadgeStyle::contentRect(const QRectF& badgeRect) const
{
    return badgeRect.marginsRemoved(padding());
}

QPainterPath BadgeStyle::shape(const QRectF& badgeRect) const
{
    QPainterPath path;
    path.addRoundedRect(badgeRect, cornerRadius(), cornerRadius());
    return path;
}

void BadgeStyle::paintBackground(QPainter& painter, const QRectF& badgeRect,
                                 const QPalette& palette) const
{
    // save and restore keep the antialiasing hint from leaking into the caller's painter state.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape(badgeRect), color_.resolve(palette));
    painter.restore();
}

}  // namespace tidewell
