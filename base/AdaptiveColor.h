#pragma once

#include <QColor>
#include <QPalette>

#include <initializer_list>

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
    // Secondary (dimmed) text: the primary colour made translucent, as far as it stays readable
    // on the window and control backgrounds (see secondaryOpacity()).
    static AdaptiveColor secondary();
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

    // The opacity of the primary text colour that gives the secondary colour of `palette`: the
    // usual 0.55, raised in steps of 0.05 until the colour stands out from both the window and
    // the control background by at least `minimumSecondaryContrast` (fully opaque at most). It
    // does not read the palette's placeholder colour, which many palettes leave at its default
    // (half-transparent black, unreadable on a dark window).
    static qreal secondaryOpacity(const QPalette& palette);
    static constexpr double minimumSecondaryContrast = 4.5;

    // The contrast ratio of two colours, from 1 (equal) to 21 (black on white), after the usual
    // definition by relative luminance. Both are taken as opaque.
    static double contrast(const QColor& a, const QColor& b);
    // `color` drawn over the opaque `background`, as the opaque colour that results.
    static QColor composited(const QColor& color, const QColor& background);

    // The contrast a coloured text or symbol, or white on a coloured fill, keeps against what it
    // is drawn on. The aim is 3 to 1 as drawn: the thin strokes of small symbols and text are
    // smoothed at their edges and show no pixel of their full colour, so the colour aims higher.
    static constexpr double minimumColorContrast = 3.4;
    // `color` as a text or symbol colour on each of the opaque `backgrounds`: its lightness moved
    // (darker when the first background is light, lighter when it is dark) only as far as it
    // takes to stand out from all of them by `minimumColorContrast`; hue, saturation and opacity
    // stay. A colour that already stands out comes back unchanged.
    static QColor readableOn(const QColor& color, std::initializer_list<QColor> backgrounds);
    // `fill` as the background of white text and symbols: darkened only as far as it takes for
    // white to stand out from it by `minimumColorContrast`.
    static QColor fillBehindWhite(const QColor& fill);

    bool operator==(const AdaptiveColor& other) const = default;

private:
    enum class Source { named, palette, secondaryText };

    AdaptiveColor(QRgb light, QRgb dark);
    explicit AdaptiveColor(QPalette::ColorRole role);

    Source source_ = Source::named;
    QRgb light_ = 0;
    QRgb dark_ = 0;
    QPalette::ColorRole role_ = QPalette::NoRole;
    qreal opacity_ = 1.0;
};

}  // namespace tidewell
