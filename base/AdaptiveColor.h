#pragma once

#include <QColor>
#include <QPalette>

namespace tidewell {

// A colour that follows the light or dark appearance: either one of the standard named
// colours (with its usual light and dark values) or a role of the widget palette, each at
// an opacity. Resolve it against the palette it is drawn with.
class AdaptiveColor {
public:
    // The named colours, in their usual light and dark values.
    static AdaptiveColor blue();
    static AdaptiveColor green();
    static AdaptiveColor orange();
    static AdaptiveColor red();
    static AdaptiveColor purple();
    static AdaptiveColor pink();
    static AdaptiveColor indigo();
    static AdaptiveColor yellow();
    static AdaptiveColor cyan();
    static AdaptiveColor gray();
    static AdaptiveColor black();

    // Colours taken from the palette.
    static AdaptiveColor primary();            // ordinary text
    static AdaptiveColor secondary();          // secondary (dimmed) text
    static AdaptiveColor accent();             // the highlight colour
    static AdaptiveColor windowBackground();   // behind a window's content
    static AdaptiveColor controlBackground();  // behind text fields and lists

    // This colour with its opacity multiplied by `opacity` (0 to 1).
    AdaptiveColor opacity(qreal opacity) const;

    // The colour for `palette`: dark values when the palette's window colour is dark.
    QColor resolve(const QPalette& palette) const;
    // The colour for the application's palette.
    QColor resolve() const;

    // Whether `palette` is a dark appearance, judged by the lightness of its window colour.
    static bool isDark(const QPalette& palette);

    bool operator==(const AdaptiveColor& other) const = default;

private:
    enum class Source { named, palette };

    AdaptiveColor(QRgb light, QRgb dark);
    explicit AdaptiveColor(QPalette::ColorRole role);

    Source source_ = Source::named;
    QRgb light_ = 0;
    QRgb dark_ = 0;
    QPalette::ColorRole role_ = QPalette::NoRole;
    qreal opacity_ = 1.0;
};

}  // namespace tidewell
