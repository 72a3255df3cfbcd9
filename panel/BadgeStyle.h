#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include "panel/AdaptiveColor.h"

class QPainter;
class QPalette;

namespace tidewell {

// The one look of the panel's badges: white medium 10-pixel text on a coloured rounded
// rectangle 18 pixels high, padded 6 pixels left and right (4 when compact) and 2 pixels
// top and bottom; the width follows the content.
class BadgeStyle {
public:
    BadgeStyle(AdaptiveColor color, bool isCompact);

    const AdaptiveColor& color() const { return color_; }
    bool isCompact() const { return isCompact_; }

    static const QFont& font();
    static QColor foreground();
    qreal horizontalPadding() const;
    static qreal verticalPadding();
    static qreal height();
    static qreal cornerRadius();

    // The paddings around the content.
    QMarginsF padding() const;
    // The badge's size for content of `contentSize`: the content's width plus the paddings,
    // and always the badge height.
    QSizeF sizeFor(const QSizeF& contentSize) const;
    // Where the content goes in a badge drawn in `badgeRect` (the paddings taken off).
    QRectF contentRect(const QRectF& badgeRect) const;
    // The rounded rectangle that a badge in `badgeRect` is clipped to.
    QPainterPath shape(const QRectF& badgeRect) const;

    // Fills the badge's background in `badgeRect`, in the colour resolved for `palette`.
    void paintBackground(QPainter& painter, const QRectF& badgeRect, const QPalette& palette) const;

private:
    AdaptiveColor color_;
    bool isCompact_;
};

}  // namespace tidewell
