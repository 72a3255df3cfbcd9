/*
 * Implements Theme's getters with function-local statics. Each font or colour is built on its
 * first call and then returned by reference for the rest of the run. Fonts start from the
 * application font as it is at that first call. Colours are stored as AdaptiveColor descriptions
 * and are resolved against a palette only by their callers.
 */
#include "panel/Theme.h"

#include <QGuiApplication>

namespace tidewell::Theme {

namespace {

// The system font at `pixelSize`, with the given weight.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    // Starts from the application font as it is at the first call, so a later change to the
    // application font does not reach a font that is already built.
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The caption and headline text styles.
constexpr int kCaptionSize = 10;
// Shared by titleFont; the caption size is shared by detailFont and subtitleFont.
constexpr int kHeadlineSize = 13;

}  // namespace

// C++11 function-local statics are initialised once, even when several threads make the first call
// at the same moment.
const QFont& portNumberFont()
{
    static const QFont font = systemFont(20, QFont::DemiBold);
    return font;
}

const QFont& portLabelFont()
{
    static const QFont font = systemFont(8, QFont::Medium);
    return font;
}

const QFont& processNameFont()
{
    static const QFont font = systemFont(13, QFont::Medium);
    return font;
}

const QFont& imageNameFont()
{
    static const QFont font = systemFont(11);
    return font;
}

const QFont& detailFont()
{
    static const QFont font = systemFont(kCaptionSize);
    return font;
}

const QFont& badgeFont()
{
    static const QFont font = systemFont(10, QFont::Medium);
    return font;
}

const QFont& badgeIconFont()
{
    static const QFont font = systemFont(10);
    return font;
}

const QFont& titleFont()
{
    static const QFont font = systemFont(kHeadlineSize, QFont::Bold);
    return font;
}

const QFont& subtitleFont()
{
    static const QFont font = systemFont(kCaptionSize);
    return font;
}

const QFont& filterLabelFont()
{
    static const QFont font = systemFont(11);
    return font;
}

// Defines one getter per colour, each keeping its own static AdaptiveColor description; nothing is
// resolved here.
#define TIDEWELL_THEME_COLOR(name, value)       \
    const AdaptiveColor& name()                 \
    {                                           \
        static const AdaptiveColor color = value; \
        return color;                           \
    }

// Several roles share a hue: docker and frontend are blue, system and messageQueue are orange,
// backend and ready are green. Each role still has its own static, so one can be changed without
// touching the others.
TIDEWELL_THEME_COLOR(accentColor, AdaptiveColor::accent())
TIDEWELL_THEME_COLOR(primaryTextColor, AdaptiveColor::primary())
TIDEWELL_THEME_COLOR(secondaryTextColor, AdaptiveColor::secondary())
TIDEWELL_THEME_COLOR(dockerColor, AdaptiveColor::blue())
TIDEWELL_THEME_COLOR(systemColor, AdaptiveColor::orange())
TIDEWELL_THEME_COLOR(favoriteColor, AdaptiveColor::yellow())
TIDEWELL_THEME_COLOR(frontendColor, AdaptiveColor::blue())
TIDEWELL_THEME_COLOR(backendColor, AdaptiveColor::green())
TIDEWELL_THEME_COLOR(databaseColor, AdaptiveColor::purple())
TIDEWELL_THEME_COLOR(messageQueueColor, AdaptiveColor::orange())
TIDEWELL_THEME_COLOR(cacheColor, AdaptiveColor::pink())
TIDEWELL_THEME_COLOR(proxyColor, AdaptiveColor::indigo())
TIDEWELL_THEME_COLOR(otherColor, AdaptiveColor::gray())
TIDEWELL_THEME_COLOR(windowBackground, AdaptiveColor::windowBackground())
TIDEWELL_THEME_COLOR(controlBackground, AdaptiveColor::controlBackground())
TIDEWELL_THEME_COLOR(rowHoverBackground, AdaptiveColor::controlBackground())
TIDEWELL_THEME_COLOR(rowSelectionBackground, AdaptiveColor::accent().opacity(0.1))
TIDEWELL_THEME_COLOR(readyColor, AdaptiveColor::green())
TIDEWELL_THEME_COLOR(destructiveColor, AdaptiveColor::red())

#undef TIDEWELL_THEME_COLOR

const Animation& rowHoverAnimation()
{
    // The lambda is invoked immediately, so the curve is built only on the first call.
    static const Animation animation = [] {
        // The standard ease-in-out timing curve: cubic Bézier (0.42, 0) (0.58, 1).
        QEasingCurve easing(QEasingCurve::BezierSpline);
        // The segment runs from the implicit start (0, 0) to the end (1, 1) through the two
        // control points. The 100 ms duration is the 0.1 seconds promised in Theme.h.
        easing.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return Animation{easing, 100};
    }();
    return animation;
}

}  // namespace tidewell::Theme
