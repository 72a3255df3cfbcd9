#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "panel/AdaptiveColor.h"
#include "panel/DrawnIcons.h"

class QPainter;

namespace tidewell {

// The square icon that stands for a process (or a container's image) in a port row, chosen
// from the name alone in four tiers tried in order: a bundle image, a drawn icon, a symbol on
// a tinted rounded tile, or the default terminal tile. Nothing is cached: each time the view
// paints, it makes the choice again from the name and traces it on standard output.
class ProcessIconView : public QWidget {
    Q_OBJECT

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

    ProcessIconView(QString processName, qreal size, QWidget* parent = nullptr);

    const QString& processName() const { return processName_; }
    qreal iconSize() const { return size_; }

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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString processName_;
    qreal size_;
};

}  // namespace tidewell
