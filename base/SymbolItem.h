#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tidewell {

// A named symbol drawn in one colour, as the QML type `Symbol` of Tidewell.Base:
//
//     Symbol { name: "star.fill"; size: 14; color: Theme.favoriteColor }
//
// Its implicit size is a square of `size` pixels with the glyph centred in it. An unknown name
// draws nothing.
class SymbolItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(Symbol)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // Whether `name` is a symbol that can be drawn.
    Q_PROPERTY(bool known READ known NOTIFY nameChanged)

public:
    explicit SymbolItem(QQuickItem* parent = nullptr);

    const QString& name() const { return name_; }
    void setName(const QString& name);
    qreal size() const { return size_; }
    void setSize(qreal size);
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    bool known() const;

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void sizeChanged();
    void colorChanged();

private:
    QString name_;
    qreal size_ = 14;
    QColor color_ = Qt::black;
};

}  // namespace tidewell
