#pragma once

#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "base/AdaptiveColor.h"
#include "panel/DrawnIcons.h"

class QPainter;

namespace tidewell {

// The square icon that stands for a process (or a container's image) in a port row, chosen
// from the name alone in four tiers tried in order: a bundle image, a drawn icon, a symbol on
// a tinted rounded tile, or the default terminal tile. Nothing is cached: each time the view
// paints, it makes the choice again from the name and traces it on standard output. It paints
// in the application's palette, and again whenever that palette changes.
//
// In QML: `ProcessIconView { processName: "node"; size: 32 }`; its implicit size is the icon's
// edge in whole pixels.
class ProcessIconView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString processName READ processName WRITE setProcessName NOTIFY processNameChanged)
    Q_PROPERTY(qreal size READ iconSize WRITE setIconSize NOTIFY iconSizeChanged)

public:
    enum class Tier { assetImage, customIcon, systemSymbol, defaultIcon };

    // One evaluation's result: which tier took the name and what it draws.
    struct Choice {
        Tier tier = Tier::defaultIcon;
        QString assetName;                       // tier 1
        std::optional<AnyDrawnIcon> customIcon;  // tier 2
        QString symbolName;                      // tiers 3 and 4
        // The tile and glyph colours of tiers 3 and 4; these defaults are the default tile's.
        AdaptiveColor background = AdaptiveColor::gray().opacity(0.1);
        AdaptiveColor foreground = AdaptiveColor::secondary();
    };

    explicit ProcessIconView(QQuickItem* parent = nullptr);
    ProcessIconView(QString processName, qreal size, QQuickItem* parent = nullptr);

    const QString& processName() const { return processName_; }
    void setProcessName(const QString& name);
    qreal iconSize() const { return size_; }
    void setIconSize(qreal size);

    // The item's edge for an icon of edge `size`: whole pixels, none for a size that is not a
    // positive number, and no more than an item can sensibly have.
    static int itemEdge(qreal size);

    // Makes the choice for the view's name and size, printing the trace lines.
    Choice body() const;

    // Draws `choice` for an icon of edge `size` centred in `rect`.
    static void paintChoice(QPainter& painter, const QRectF& rect, const Choice& choice,
                            qreal size, const QPalette& palette);

    // The name of the bundle image for a process name, or nothing. Prints its trace lines.
    static std::optional<QString> getAssetImage(const QString& processName);
    // The drawn icon for a process name, built with `size`, or nothing.
    static std::optional<AnyDrawnIcon> getCustomIcon(const QString& processName, qreal size);
    // The symbol name for a process name, or nothing.
    static std::optional<QString> getSystemIconName(const QString& processName);
    // The tile and glyph colours of the symbol icon for a process name.
    static AdaptiveColor getSystemIconBackground(const QString& processName);
    static AdaptiveColor getSystemIconForeground(const QString& processName);

    // Makes the choice afresh and draws it centred in the item, in the application's palette.
    void paint(QPainter* painter) override;

signals:
    void processNameChanged();
    void iconSizeChanged();

private:
    void updateImplicitSize();

    QString processName_;
    qreal size_;
};

}  // namespace tidewell
