#include "panel/BadgeStyle.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include "panel/Theme.h"

namespace tidewell {

namespace {

// Paints a widget's badge background before the widget paints its own content.
class BadgeBackground : public QObject {
public:
    BadgeBackground(const BadgeStyle& style, QWidget& widget) : QObject(&widget), style_(style) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            QPainter painter(widget);
            style_.paintBackground(painter, QRectF(widget->rect()), widget->palette());
        }
        return false;
    }

private:
    BadgeStyle style_;
};

}  // namespace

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
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape(badgeRect), color_.resolve(palette));
    painter.restore();
}

void BadgeStyle::apply(QWidget& content) const
{
    content.setFont(font());
    QPalette palette = content.palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, foreground());
    }
    content.setPalette(palette);
    const QMarginsF margins = padding();
    content.setContentsMargins(qRound(margins.left()), qRound(margins.top()),
                               qRound(margins.right()), qRound(margins.bottom()));
    content.setFixedHeight(qRound(height()));
    content.setAutoFillBackground(false);
    content.installEventFilter(new BadgeBackground(*this, content));
}

}  // namespace tidewell
