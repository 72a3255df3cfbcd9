/*
 * Resolves colours for light and dark appearance. A value holds either a fixed light/dark RGB pair
 * or a palette role, plus an opacity factor, and resolve turns it into a concrete colour for a
 * given palette (the application's by default). The helpers compute sRGB relative luminance and
 * contrast ratio, composite a translucent colour over a background, and step a colour's lightness
 * until a minimum contrast holds. Secondary text is the window text dimmed as far as its contrast
 * allows.
 */
#include "base/AdaptiveColor.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tidewell {

// A named colour chooses between its two values through isDark of the palette passed to resolve,
// not through any separate appearance setting.
AdaptiveColor::AdaptiveColor(QRgb light, QRgb dark) : source_(Source::named), light_(light), dark_(dark) {}

AdaptiveColor::AdaptiveColor(QPalette::ColorRole role) : source_(Source::palette), role_(role) {}

AdaptiveColor AdaptiveColor::blue() { return {qRgb(0, 122, 255), qRgb(10, 132, 255)}; }
AdaptiveColor AdaptiveColor::green() { return {qRgb(52, 199, 89), qRgb(48, 209, 88)}; }
AdaptiveColor AdaptiveColor::orange() { return {qRgb(255, 149, 0), qRgb(255, 159, 10)}; }
AdaptiveColor AdaptiveColor::red() { return {qRgb(255, 59, 48), qRgb(255, 69, 58)}; }
AdaptiveColor AdaptiveColor::purple() { return {qRgb(175, 82, 222), qRgb(191, 90, 242)}; }
AdaptiveColor AdaptiveColor::pink() { return {qRgb(255, 45, 85), qRgb(255, 55, 95)}; }
AdaptiveColor AdaptiveColor::indigo() { return {qRgb(88, 86, 214), qRgb(94, 92, 230)}; }
AdaptiveColor AdaptiveColor::yellow() { return {qRgb(255, 204, 0), qRgb(255, 214, 10)}; }
AdaptiveColor AdaptiveColor::cyan() { return {qRgb(50, 173, 230), qRgb(100, 210, 255)}; }
AdaptiveColor AdaptiveColor::gray() { return {qRgb(142, 142, 147), qRgb(142, 142, 147)}; }
AdaptiveColor AdaptiveColor::black() { return {qRgb(0, 0, 0), qRgb(0, 0, 0)}; }

AdaptiveColor AdaptiveColor::primary() { return AdaptiveColor(QPalette::WindowText); }
AdaptiveColor AdaptiveColor::secondary()
{
    AdaptiveColor color(QPalette::WindowText);
    // Keeps the WindowText role but changes the source, so that resolve also scales the alpha by
    // secondaryOpacity.
    color.source_ = Source::secondaryText;
    return color;
}
AdaptiveColor AdaptiveColor::accent() { return AdaptiveColor(QPalette::Highlight); }
AdaptiveColor AdaptiveColor::windowBackground() { return AdaptiveColor(QPalette::Window); }
AdaptiveColor AdaptiveColor::controlBackground() { return AdaptiveColor(QPalette::Base); }

AdaptiveColor AdaptiveColor::opacity(qreal opacity) const
{
    AdaptiveColor result = *this;
    // Factors multiply: opacity(0.5).opacity(0.5) leaves a quarter of the starting factor.
    // Arguments are clamped, so 1.5 counts as 1 and -1 counts as 0.
    result.opacity_ = opacity_ * qBound(0.0, opacity, 1.0);
    return result;
}

bool AdaptiveColor::isDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so a window lightness of 127 counts as dark and 128 as light.
    return palette.color(QPalette::Window).lightness() < 128;
}

namespace {

// The relative luminance of an sRGB colour, 0 for black to 1 for white.
double luminance(const QColor& color)
{
    const auto linear = [](double channel) {
        // Converts a gamma-encoded channel to linear light. Values at or below 0.04045 lie on the
        // straight segment of the curve.
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

}  // namespace

double AdaptiveColor::contrast(const QColor& a, const QColor& b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    // Ranges from 1 for equal luminance to 21 for black on white: (1 + 0.05) / (0 + 0.05). The
    // order of the arguments does not matter.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor AdaptiveColor::composited(const QColor& color, const QColor& background)
{
    const double alpha = color.alphaF();
    // Source-over blending with the background treated as opaque. Black at alpha 0.5 over white
    // gives 0.5 grey, and the result is always opaque.
    const auto mix = [alpha](double over, double under) { return over * alpha + under * (1 - alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(color.redF(), background.redF())),
                            static_cast<float>(mix(color.greenF(), background.greenF())),
                            static_cast<float>(mix(color.blueF(), background.blueF())));
}

namespace {

// `color` with its HSL lightness stepped towards black (`darker`) or white until `enough` holds,
// one lightness level at a time so that it moves no further than it must.
template <typename Enough>
QColor movedUntil(const QColor& color, bool darker, Enough enough)
{
    const QColor hsl = color.toHsl();
    QColor moved = color;
    int lightness = hsl.lightness();
    // A colour that already suffices is returned unchanged. The loop also stops at lightness 0 or
    // 255, so the result can still fall short.
    while (!enough(moved) && (darker ? lightness > 0 : lightness < 255)) {
        lightness += darker ? -1 : 1;
        // Whole 8-bit components, as QML's colours carry them, and as the contrast is judged.
        moved = QColor::fromRgba(QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness, hsl.alpha()).rgba());
    }
    return moved;
}

}  // namespace

QColor AdaptiveColor::readableOn(const QColor& color, std::initializer_list<QColor> backgrounds)
{
    if (backgrounds.size() == 0) {
        return color;
    }
    // Only the first background sets the direction: light text on a dark first background, dark
    // text otherwise.
    const bool onDark = backgrounds.begin()->lightness() < 128;
    return movedUntil(color, !onDark, [&](const QColor& candidate) {
        return std::all_of(backgrounds.begin(), backgrounds.end(), [&](const QColor& background) {
            // The candidate may be translucent, so it is judged as it would look painted over each
            // background.
            return contrast(composited(candidate, background), background) >= minimumColorContrast;
        });
    });
}

QColor AdaptiveColor::fillBehindWhite(const QColor& fill)
{
    // Darkens the fill until white text on it, with the fill first composited over white, reaches
    // the minimum contrast.
    return movedUntil(fill, true, [](const QColor& candidate) {
        return contrast(Qt::white, composited(candidate, Qt::white)) >= minimumColorContrast;
    });
}

qreal AdaptiveColor::secondaryOpacity(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    const QColor backgrounds[] = {palette.color(QPalette::Window), palette.color(QPalette::Base)};
    // Whole steps of 0.05 from 0.55 to 1, counted in twentieths so that no rounding creeps in.
    int twentieths = 11;
    // Tries alphas from 11/20 = 0.55 up to 19/20. If the first readable step is 14, the result is
    // 0.7; if none is readable, the loop ends at 20 and returns 1.
    for (; twentieths < 20; ++twentieths) {
        QColor dimmed = text;
        dimmed.setAlphaF(static_cast<float>(text.alphaF() * twentieths / 20.0));
        const bool readable = std::all_of(std::begin(backgrounds), std::end(backgrounds), [&](const QColor& background) {
            // Palette backgrounds may be translucent, so each is flattened onto white before the
            // contrast is measured.
            const QColor opaqueBackground = composited(background, Qt::white);
            return contrast(composited(dimmed, opaqueBackground), opaqueBackground) >= minimumSecondaryContrast;
        });
        if (readable) {
            break;
        }
    }
    return twentieths / 20.0;
}

QColor AdaptiveColor::resolve(const QPalette& palette) const
{
    QColor color;
    if (source_ == Source::palette) {
        color = palette.color(role_);
    } else if (source_ == Source::secondaryText) {
        color = palette.color(role_);
        color.setAlphaF(static_cast<float>(color.alphaF() * secondaryOpacity(palette)));
    } else {
        color = QColor::fromRgb(isDark(palette) ? dark_ : light_);
    }
    // Applied last, on top of the palette's own alpha and any secondary dimming.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity_));
    return color;
}

QColor AdaptiveColor::resolve() const
{
    return resolve(QGuiApplication::palette());
}

}  // namespace tidewell
