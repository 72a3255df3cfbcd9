/*
 * Fixes the Theme's metrics, fonts and hover easing, and checks how its colours and AdaptiveColor
 * derive from a QPalette. The named colours take their light or dark value, are moved for contrast
 * when drawn as text or behind white, and secondary text is the primary colour made translucent.
 * Two palettes built by paletteWithWindow, kLight and kDark, give the colour tests known inputs.
 * Contrast is measured with AdaptiveColor::contrast, on a ratio scale where black on white is 21,
 * against minimumColorContrast or minimumSecondaryContrast.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>

#include <utility>

#include "base/AdaptiveColor.h"
#include "base/Theme.h"

using namespace tidewell;

namespace {

// A window lightness below 128 is taken as dark: (236, 236, 236) gets black text on a white base,
// and (40, 40, 40) gets white text on a (30, 30, 30) base. Highlight and placeholder are the same
// in both.
QPalette paletteWithWindow(const QColor& window)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, window.lightness() < 128 ? Qt::white : Qt::black);
    palette.setColor(QPalette::Base, window.lightness() < 128 ? QColor(30, 30, 30) : Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0, 100, 220));
    palette.setColor(QPalette::PlaceholderText, QColor(120, 120, 120, 200));
    return palette;
}

const QPalette kLight = paletteWithWindow(QColor(236, 236, 236));
const QPalette kDark = paletteWithWindow(QColor(40, 40, 40));

}  // namespace

TEST(Theme, MetricsHoldTheirValues)
{
    EXPECT_EQ(Theme::spacing2(), 2);
    EXPECT_EQ(Theme::spacing4(), 4);
    EXPECT_EQ(Theme::spacing6(), 6);
    EXPECT_EQ(Theme::spacing8(), 8);
    EXPECT_EQ(Theme::spacing12(), 12);
    EXPECT_EQ(Theme::detailIconSize(), 10);
    EXPECT_EQ(Theme::buttonIconSize(), 14);
    EXPECT_EQ(Theme::processIconSize(), 32);
    EXPECT_EQ(Theme::badgeHeight(), 18);
    EXPECT_EQ(Theme::badgeHorizontalPadding(), 6);
    EXPECT_EQ(Theme::badgeVerticalPadding(), 2);
    EXPECT_EQ(Theme::badgeCornerRadius(), 4);
    EXPECT_EQ(Theme::rowMinHeight(), 52);
    EXPECT_EQ(Theme::rowDividerHeight(), 35);
}

// QFont::pixelSize() returns -1 for a font sized in points, so matching pixel sizes also shows
// that each font was sized in pixels.
TEST(Theme, FontsArePixelSizedWithTheirWeights)
{
    struct Case {
        const char* name;
        QFont font;
        int pixelSize;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {"portNumberFont", Theme::portNumberFont(), 20, QFont::DemiBold},
        {"portLabelFont", Theme::portLabelFont(), 8, QFont::Medium},
        {"processNameFont", Theme::processNameFont(), 13, QFont::Medium},
        {"imageNameFont", Theme::imageNameFont(), 11, QFont::Normal},
        {"detailFont", Theme::detailFont(), 10, QFont::Normal},
        {"badgeFont", Theme::badgeFont(), 10, QFont::Medium},
        {"badgeIconFont", Theme::badgeIconFont(), 10, QFont::Normal},
        {"titleFont", Theme::titleFont(), 13, QFont::Bold},
        {"subtitleFont", Theme::subtitleFont(), 10, QFont::Normal},
        {"filterLabelFont", Theme::filterLabelFont(), 11, QFont::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.font.pixelSize(), c.pixelSize);
        EXPECT_EQ(c.font.weight(), c.weight);
    }
}

// The named colours take their light or dark value; those drawn as text or symbols are made
// readable on the window and control backgrounds with their hue kept, and left alone where they
// already are.
TEST(Theme, ColoursFollowTheAppearance)
{
    // drawnAsText decides the check: an exact match with the named value, or contrast against the
    // window and the controls.
    struct Case {
        const char* name;
        QColor (*color)(const QPalette&);
        QColor light;
        QColor dark;
        bool drawnAsText;
    };
    const Case cases[] = {
        {"dockerColor", Theme::dockerColor, QColor(0, 122, 255), QColor(10, 132, 255), true},
        {"frontendColor", Theme::frontendColor, QColor(0, 122, 255), QColor(10, 132, 255), true},
        {"systemColor", Theme::systemColor, QColor(255, 149, 0), QColor(255, 159, 10), false},
        {"messageQueueColor", Theme::messageQueueColor, QColor(255, 149, 0), QColor(255, 159, 10), true},
        {"favoriteColor", Theme::favoriteColor, QColor(255, 204, 0), QColor(255, 214, 10), false},
        {"backendColor", Theme::backendColor, QColor(52, 199, 89), QColor(48, 209, 88), true},
        {"readyColor", Theme::readyColor, QColor(52, 199, 89), QColor(48, 209, 88), true},
        {"databaseColor", Theme::databaseColor, QColor(175, 82, 222), QColor(191, 90, 242), true},
        {"cacheColor", Theme::cacheColor, QColor(255, 45, 85), QColor(255, 55, 95), true},
        {"proxyColor", Theme::proxyColor, QColor(88, 86, 214), QColor(94, 92, 230), true},
        {"otherColor", Theme::otherColor, QColor(142, 142, 147), QColor(142, 142, 147), true},
        {"destructiveColor", Theme::destructiveColor, QColor(255, 59, 48), QColor(255, 69, 58), true},
        // From the palette.
        {"accentColor", Theme::accentColor, QColor(0, 100, 220), QColor(0, 100, 220), true},
        {"primaryTextColor", Theme::primaryTextColor, Qt::black, Qt::white, false},
        {"windowBackground", Theme::windowBackground, QColor(236, 236, 236), QColor(40, 40, 40), false},
        {"controlBackground", Theme::controlBackground, Qt::white, QColor(30, 30, 30), false},
        {"rowHoverBackground", Theme::rowHoverBackground, Qt::white, QColor(30, 30, 30), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each palette is paired with the named value expected for that appearance.
        for (const auto& [palette, named] : {std::pair{kLight, c.light}, std::pair{kDark, c.dark}}) {
            const QColor color = c.color(palette);
            // Fills and other non-text colours are returned exactly as named.
            if (!c.drawnAsText) {
                EXPECT_EQ(color, named);
                continue;
            }
            // The named value must be returned unchanged only if it already reaches the contrast
            // on both Window and Base.
            bool namedReadable = true;
            for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base}) {
                const QColor background = palette.color(role);
                EXPECT_GE(AdaptiveColor::contrast(color, background), AdaptiveColor::minimumColorContrast);
                namedReadable = namedReadable && AdaptiveColor::contrast(named, background) >= AdaptiveColor::minimumColorContrast;
            }
            if (namedReadable) {
                EXPECT_EQ(color, named);
            } else if (named.hslSaturation() > 20) {
                EXPECT_NEAR(color.hslHue(), named.hslHue(), 3);
            }
        }
    }
    // The gray and the orange are too light on the light window; the gray is readable as it is
    // on the dark one.
    EXPECT_LT(Theme::otherColor(kLight).lightness(), QColor(142, 142, 147).lightness());
    // The green is darkened on the light window, below its named lightness.
    EXPECT_LT(Theme::readyColor(kLight).lightness(), QColor(52, 199, 89).lightness());
    EXPECT_EQ(Theme::otherColor(kDark), QColor(142, 142, 147));

    // The row selection uses the palette highlight at about 10 percent alpha.
    const QColor selection = Theme::rowSelectionBackground(kLight);
    EXPECT_EQ(selection.rgb(), QColor(0, 100, 220).rgb());
    EXPECT_NEAR(selection.alphaF(), 0.1, 0.01);
    // opacity changes only the alpha; the dark cyan resolves to (100, 210, 255) at 0.15.
    EXPECT_NEAR(AdaptiveColor::cyan().opacity(0.15).resolve(kDark).alphaF(), 0.15, 0.01);
    EXPECT_EQ(AdaptiveColor::cyan().opacity(0.15).resolve(kDark).rgb(), QColor(100, 210, 255).rgb());
}

// A coloured text moves its lightness away from the background and a fill behind white text
// darkens, each only as far as the contrast needs, keeping its hue.
TEST(Theme, ColouredTextAndFillsMoveOnlyAsFarAsTheyMustToStandOut)
{
    const QColor breezeAccent(61, 174, 233);
    const struct {
        const char* name;
        QColor color;
        QColor background;
    } texts[] = {
        {"gray on light", QColor(142, 142, 147), QColor(239, 240, 241)},
        {"accent on white", breezeAccent, Qt::white},
        {"green on white", QColor(52, 199, 89), Qt::white},
        {"indigo on dark", QColor(88, 86, 214), QColor(20, 22, 24)},
        {"blue on white, already readable", QColor(0, 122, 255), Qt::white},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.name);
        // readableOn takes a list of backgrounds; each case here passes a single one.
        const QColor moved = AdaptiveColor::readableOn(c.color, {c.background});
        EXPECT_GE(AdaptiveColor::contrast(moved, c.background), AdaptiveColor::minimumColorContrast);
        EXPECT_NEAR(moved.hslHue(), c.color.hslHue(), 3);
        // On a light background the colour must get darker, and on a dark one lighter.
        const bool darker = c.background.lightness() >= 128;
        if (moved != c.color) {
            EXPECT_EQ(moved.lightness() < c.color.lightness(), darker);
            // Moved colours may overshoot the minimum contrast by less than 0.1, so the move stops
            // as soon as the colour is readable.
            EXPECT_LT(AdaptiveColor::contrast(moved, c.background), AdaptiveColor::minimumColorContrast + 0.1);
        }
    }

    const struct {
        const char* name;
        QColor fill;
    } fills[] = {
        {"orange", QColor(255, 149, 0)}, {"dark orange", QColor(255, 159, 10)}, {"breeze accent", breezeAccent},
        {"red, already dark enough", QColor(255, 59, 48)},
    };
    for (const auto& c : fills) {
        SCOPED_TRACE(c.name);
        // fillBehindWhite darkens a fill until white text on it reaches the minimum contrast,
        // keeping its hue.
        const QColor fill = Theme::fillBehindWhite(c.fill);
        EXPECT_GE(AdaptiveColor::contrast(Qt::white, fill), AdaptiveColor::minimumColorContrast);
        EXPECT_NEAR(fill.hslHue(), c.fill.hslHue(), 3);
        if (fill != c.fill) {
            EXPECT_LT(fill.lightness(), c.fill.lightness());
            EXPECT_LT(AdaptiveColor::contrast(Qt::white, fill), AdaptiveColor::minimumColorContrast + 0.1);
        }
    }
    // The red already reaches the contrast, so it is returned unchanged.
    EXPECT_EQ(Theme::fillBehindWhite(QColor(255, 59, 48)), QColor(255, 59, 48));
    // The accent fill comes from the palette highlight, which needs no change to carry white.
    EXPECT_EQ(Theme::accentFillColor(kLight), QColor(0, 100, 220));
}

// The secondary colour is the primary one made translucent, never the palette's placeholder
// colour, and stays readable on the window and the controls whatever the palette's own text
// contrast.
TEST(Theme, SecondaryTextIsThePrimaryColourDimmedAsFarAsItStaysReadable)
{
    // Mid-gray window text gives the secondary colour less room to dim, so it needs a higher
    // alpha.
    QPalette lowContrast = kLight;
    lowContrast.setColor(QPalette::WindowText, QColor(90, 90, 90));
    QPalette noPlaceholder = kDark;
    // A black placeholder would be unreadable on the dark window; the secondary colour must not
    // use it.
    noPlaceholder.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    const struct {
        const char* name;
        QPalette palette;
    } cases[] = {{"light", kLight}, {"dark", kDark}, {"dim text", lowContrast}, {"black placeholder", noPlaceholder}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor primary = Theme::primaryTextColor(c.palette);
        const QColor secondary = Theme::secondaryTextColor(c.palette);
        // Only the alpha differs from the primary colour; rgb() leaves alpha out.
        EXPECT_EQ(secondary.rgb(), primary.rgb());
        EXPECT_GE(secondary.alphaF(), 0.54);
        for (const QPalette::ColorRole background : {QPalette::Window, QPalette::Base}) {
            const QColor under = c.palette.color(background);
            // The translucent colour is first composited over the background, so the contrast is
            // measured on the colour actually seen.
            const double contrast = AdaptiveColor::contrast(AdaptiveColor::composited(secondary, under), under);
            // Unless even the full primary colour does not reach it.
            EXPECT_GE(contrast, std::min(AdaptiveColor::minimumSecondaryContrast,
                                         AdaptiveColor::contrast(primary, under)) - 0.01);
        }
        // The AdaptiveColor form resolves to the same colour as the Theme function.
        EXPECT_EQ(AdaptiveColor::secondary().resolve(c.palette), secondary);
    }
    // With the plain light palette the dimming stops near 0.55 alpha; the dim palette must keep
    // more.
    EXPECT_NEAR(Theme::secondaryTextColor(kLight).alphaF(), 0.55, 0.01);
    EXPECT_GT(Theme::secondaryTextColor(lowContrast).alphaF(), 0.55);
    // Black on white gives 21, the top of the contrast scale.
    EXPECT_NEAR(AdaptiveColor::contrast(Qt::black, Qt::white), 21, 0.01);
}

TEST(Theme, RowHoverAnimationIsAShortEaseInOut)
{
    const QEasingCurve easing = Theme::rowHoverEasing();
    EXPECT_EQ(Theme::rowHoverDuration(), 100);
    // Fixed ends and a midpoint of 0.5 at half time describe a symmetric curve.
    EXPECT_NEAR(easing.valueForProgress(0.0), 0.0, 1e-6);
    EXPECT_NEAR(easing.valueForProgress(0.5), 0.5, 1e-3);
    EXPECT_NEAR(easing.valueForProgress(1.0), 1.0, 1e-6);
    EXPECT_LT(easing.valueForProgress(0.1), 0.05);  // slow start
    EXPECT_GT(easing.valueForProgress(0.9), 0.95);  // slow end
}

