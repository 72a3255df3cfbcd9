/*
 * Draws one named symbol through Symbols::paint, and repaints and notifies whenever the name, size
 * or colour changes. Each setter returns early on an equal value, so a binding that writes the
 * same value emits nothing.
 */
#include "base/SymbolItem.h"

#include <QPainter>

#include "platform/Symbols.h"

namespace tidewell {

SymbolItem::SymbolItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(size_, size_);
}

void SymbolItem::setName(const QString& name)
{
    if (name == name_) {
        return;
    }
    name_ = name;
    update();
    emit nameChanged();
}

void SymbolItem::setSize(qreal size)
{
    if (size == size_) {
        return;
    }
    size_ = size;
    // A size that is not a positive number shows nothing and takes no room.
    const qreal edge = size_ > 0 ? size_ : 0;
    setImplicitSize(edge, edge);
    update();
    emit sizeChanged();
}

void SymbolItem::setColor(const QColor& color)
{
    if (color == color_) {
        return;
    }
    color_ = color;
    update();
    emit colorChanged();
}

bool SymbolItem::known() const
{
    return Symbols::contains(name_);
}

void SymbolItem::paint(QPainter* painter)
{
    // The negated test also rejects NaN, which a plain size_ <= 0 would let through; an empty name
    // draws nothing.
    if (!(size_ > 0) || name_.isEmpty()) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    Symbols::paint(*painter, boundingRect(), name_, size_, color_);
}

}  // namespace tidewell
