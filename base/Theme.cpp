/*
 * Builds the panel's fonts from the application font at fixed pixel sizes, and each colour by
 * resolving an AdaptiveColor against a palette. Colours for text and symbols go through
 * readable(), which moves their lightness until they stand out from both the window and the
 * control background; fills behind white go through fillBehindWhite. The constructor ties
 * paletteChanged to the shared PaletteWatch, so every colour property in QML is read again when
 * the appearance switches.
 */
#include "base/Theme.h"

#include "app/AppState.h"
#include "base/AdaptiveColor.h"
#include "base/PaletteWatch.h"

namespace tidewell {

namespace {

// The system font at `pixelSize`, with the given weight.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    // Starting from the application font keeps the family of the system; only size and weight are
    // set.
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The caption and headline text styles.
constexpr int captionSize = 10;
constexpr int headlineSize = 13;

// `color` drawn as text or a symbol on the window or the control background of `palette`.
QColor readable(const AdaptiveColor& color, const QPalette& palette)
{
    // Palette colours may be translucent, while readableOn needs opaque backgrounds, so each is
    // composited over white: a half-transparent black window counts as a mid gray.
    const QColor window = AdaptiveColor::composited(palette.color(QPalette::Window), Qt::white);
    const QColor control = AdaptiveColor::composited(palette.color(QPalette::Base), Qt::white);
    // The window comes first because the first background decides whether the colour is darkened
    // or lightened.
    return AdaptiveColor::readableOn(color.resolve(palette), {window, control});
}

}  // namespace

Theme::Theme(QObject* parent) : QObject(parent)
{
    // Every colour depends on the application palette.
    connect(&PaletteWatch::instance(), &PaletteWatch::changed, this, &Theme::paletteChanged);
}

// Each call builds a new font from the current application font.
QFont Theme::portNumberFont() { return systemFont(20, QFont::DemiBold); }
QFont Theme::portLabelFont() { return systemFont(8, QFont::Medium); }
QFont Theme::processNameFont() { return systemFont(13, QFont::Medium); }
QFont Theme::imageNameFont() { return systemFont(11); }
QFont Theme::detailFont() { return systemFont(captionSize); }
QFont Theme::badgeFont() { return systemFont(10, QFont::Medium); }
QFont Theme::badgeIconFont() { return systemFont(10); }
QFont Theme::titleFont() { return systemFont(headlineSize, QFont::Bold); }
QFont Theme::subtitleFont() { return systemFont(captionSize); }
QFont Theme::filterLabelFont() { return systemFont(11); }

bool Theme::isDark(const QPalette& palette) { return AdaptiveColor::isDark(palette); }
QColor Theme::accentColor(const QPalette& palette) { return readable(AdaptiveColor::accent(), palette); }
QColor Theme::accentFillColor(const QPalette& palette)
{
    // The accent is resolved unadjusted and then only darkened for white text, so it can differ
    // from accentColor.
    return fillBehindWhite(AdaptiveColor::accent().resolve(palette));
}
QColor Theme::primaryTextColor(const QPalette& palette) { return AdaptiveColor::primary().resolve(palette); }
QColor Theme::secondaryTextColor(const QPalette& palette) { return AdaptiveColor::secondary().resolve(palette); }
QColor Theme::tertiaryTextColor(const QPalette& palette)
{
    // Unlike secondaryTextColor, this fixed opacity is never raised for contrast.
    return AdaptiveColor::primary().opacity(0.25).resolve(palette);
}
QColor Theme::separatorColor(const QPalette& palette)
{
    // Dark palettes get 0.16 against 0.12 in light ones.
    return AdaptiveColor::primary().opacity(isDark(palette) ? 0.16 : 0.12).resolve(palette);
}
QColor Theme::dockerColor(const QPalette& palette) { return readable(AdaptiveColor::blue(), palette); }
// The system and favourite colours are resolved as they are, without the readability step of the
// category colours around them.
QColor Theme::systemColor(const QPalette& palette) { return AdaptiveColor::orange().resolve(palette); }
QColor Theme::favoriteColor(const QPalette& palette) { return AdaptiveColor::yellow().resolve(palette); }
QColor Theme::frontendColor(const QPalette& palette) { return readable(AdaptiveColor::blue(), palette); }
QColor Theme::backendColor(const QPalette& palette) { return readable(AdaptiveColor::green(), palette); }
QColor Theme::databaseColor(const QPalette& palette) { return readable(AdaptiveColor::purple(), palette); }
QColor Theme::messageQueueColor(const QPalette& palette) { return readable(AdaptiveColor::orange(), palette); }
QColor Theme::cacheColor(const QPalette& palette) { return readable(AdaptiveColor::pink(), palette); }
QColor Theme::proxyColor(const QPalette& palette) { return readable(AdaptiveColor::indigo(), palette); }
QColor Theme::otherColor(const QPalette& palette) { return readable(AdaptiveColor::gray(), palette); }
QColor Theme::windowBackground(const QPalette& palette) { return AdaptiveColor::windowBackground().resolve(palette); }
QColor Theme::controlBackground(const QPalette& palette) { return AdaptiveColor::controlBackground().resolve(palette); }
QColor Theme::rowHoverBackground(const QPalette& palette) { return AdaptiveColor::controlBackground().resolve(palette); }
QColor Theme::rowSelectionBackground(const QPalette& palette)
{
    return AdaptiveColor::accent().opacity(0.1).resolve(palette);
}
QColor Theme::readyColor(const QPalette& palette) { return readable(AdaptiveColor::green(), palette); }
QColor Theme::destructiveColor(const QPalette& palette) { return readable(AdaptiveColor::red(), palette); }
QColor Theme::green(const QPalette& palette) { return readable(AdaptiveColor::green(), palette); }
QColor Theme::orange(const QPalette& palette) { return readable(AdaptiveColor::orange(), palette); }
QColor Theme::red(const QPalette& palette) { return readable(AdaptiveColor::red(), palette); }

// Being invokable lets QML darken any fill behind white text, not only the accent.
QColor Theme::fillBehindWhite(const QColor& fill) { return AdaptiveColor::fillBehindWhite(fill); }

// Shared with AppState, so the row animations and a refresh's change take one curve.
QEasingCurve Theme::easeInOut() { return AppState::easeInOut(); }

}  // namespace tidewell
