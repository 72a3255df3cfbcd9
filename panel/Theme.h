#pragma once

#include <QEasingCurve>
#include <QFont>

#include "panel/AdaptiveColor.h"

// The panel's design constants: fonts, colours, spacings, sizes and one animation. Each
// constant is built once, the first time it is read, and never changes; sizes are in
// device-independent pixels and font sizes are pixel sizes.
namespace tidewell::Theme {

// An animation curve with its duration.
struct Animation {
    QEasingCurve easing;
    int durationMs = 0;
};

// Fonts.
const QFont& portNumberFont();   // 20, semibold
const QFont& portLabelFont();    // 8, medium
const QFont& processNameFont();  // 13, medium
const QFont& imageNameFont();    // 11
const QFont& detailFont();       // caption: 10
const QFont& badgeFont();        // 10, medium
const QFont& badgeIconFont();    // 10
const QFont& titleFont();        // headline: 13, bold
const QFont& subtitleFont();     // caption: 10
const QFont& filterLabelFont();  // 11

// Colours.
const AdaptiveColor& accentColor();
const AdaptiveColor& primaryTextColor();
const AdaptiveColor& secondaryTextColor();
const AdaptiveColor& dockerColor();
const AdaptiveColor& systemColor();
const AdaptiveColor& favoriteColor();
const AdaptiveColor& frontendColor();
const AdaptiveColor& backendColor();
const AdaptiveColor& databaseColor();
const AdaptiveColor& messageQueueColor();
const AdaptiveColor& cacheColor();
const AdaptiveColor& proxyColor();
const AdaptiveColor& otherColor();
const AdaptiveColor& windowBackground();
const AdaptiveColor& controlBackground();
const AdaptiveColor& rowHoverBackground();
const AdaptiveColor& rowSelectionBackground();
const AdaptiveColor& readyColor();
const AdaptiveColor& destructiveColor();

// Metrics.
inline constexpr qreal spacing2 = 2;
inline constexpr qreal spacing4 = 4;
inline constexpr qreal spacing6 = 6;
inline constexpr qreal spacing8 = 8;
inline constexpr qreal spacing12 = 12;
inline constexpr qreal detailIconSize = 10;
inline constexpr qreal buttonIconSize = 14;
inline constexpr qreal processIconSize = 32;
inline constexpr qreal badgeHeight = 18;
inline constexpr qreal badgeHorizontalPadding = 6;
inline constexpr qreal badgeVerticalPadding = 2;
inline constexpr qreal badgeCornerRadius = 4;
inline constexpr qreal rowMinHeight = 52;
inline constexpr qreal rowDividerHeight = 35;

// Animation of a row's hover and selection background: ease-in-out over 0.1 seconds.
const Animation& rowHoverAnimation();

}  // namespace tidewell::Theme
