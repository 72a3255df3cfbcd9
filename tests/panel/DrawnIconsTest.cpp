#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <vector>

#include "IconPixels.h"
#include "panel/DrawnIcons.h"
#include "platform/Symbols.h"

using namespace tidewell;
using tidewell::test::countPixels;
using tidewell::test::near;
using tidewell::test::renderToImage;

namespace {

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
}

QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(236, 236, 236));
    return palette;
}

struct IconCase {
    AnyDrawnIcon (*make)(qreal size);
    QColor tile;       // for a gradient, its start colour (top left)
    QColor tileEnd;    // for a gradient, its end colour (bottom right); invalid otherwise
    bool whiteGlyph;
};

template <typename Icon>
AnyDrawnIcon make(qreal size)
{
    return Icon{size};
}

// Every drawn icon with its tile colour, in the order of the choice.
const std::vector<IconCase>& iconCases()
{
    static const std::vector<IconCase> cases = {
        {make<PythonIcon>, rgb(0.22, 0.44, 0.64), rgb(0.98, 0.82, 0.24), true},
        {make<DockerIcon>, rgb(0.13, 0.59, 0.95), {}, true},
        {make<PostgreSQLIcon>, rgb(0.2, 0.4, 0.6), {}, true},
        {make<MongoDBIcon>, rgb(0.29, 0.62, 0.26), {}, true},
        {make<RedisIcon>, rgb(0.85, 0.17, 0.12), {}, true},
        {make<MySQLIcon>, rgb(0, 0.46, 0.54), {}, true},
        {make<NginxIcon>, rgb(0, 0.6, 0.31), {}, true},
        {make<GitIcon>, rgb(0.95, 0.29, 0.14), {}, true},
        {make<NPMIcon>, rgb(0.8, 0.14, 0.14), {}, true},
        {make<JavaIcon>, QColor(255, 149, 0), QColor(255, 59, 48), true},
        {make<KubernetesIcon>, rgb(0.19, 0.44, 0.91), {}, true},
        {make<ApacheIcon>, rgb(0.82, 0.24, 0.31), {}, true},
        {make<ElasticsearchIcon>, rgb(0.98, 0.71, 0.26), rgb(0, 0.73, 0.66), true},
        {make<KafkaIcon>, QColor(0, 0, 0), {}, true},
        {make<RabbitMQIcon>, rgb(1, 0.4, 0), {}, true},
        {make<GoIcon>, rgb(0, 0.68, 0.84), {}, true},
        {make<RustIcon>, rgb(0.87, 0.33, 0.13), {}, true},
        {make<RubyIcon>, rgb(0.8, 0.07, 0.16), {}, true},
        {make<PHPIcon>, rgb(0.47, 0.48, 0.68), {}, true},
        {make<YarnIcon>, rgb(0.15, 0.47, 0.67), {}, true},
        {make<GradleIcon>, rgb(0.01, 0.18, 0.24), {}, false},
        {make<MavenIcon>, rgb(0.78, 0.24, 0.15), {}, true},
    };
    return cases;
}

QImage renderIcon(const AnyDrawnIcon& icon, const QSizeF& frame)
{
    return renderToImage(frame.toSize(), [&](QPainter& painter) {
        icon.paint(painter, QRectF(QPointF(0, 0), frame), lightPalette());
    });
}

bool isWhite(const QColor& color)
{
    return color.alpha() == 255 && color.red() > 200 && color.green() > 200 && color.blue() > 200;
}

}  // namespace

TEST(DrawnIcons, TileColourCornerRadiusAndGlyph)
{
    ASSERT_EQ(iconCases().size(), 22u);
    for (const int size : {32, 64}) {
        for (const IconCase& c : iconCases()) {
            const AnyDrawnIcon icon = c.make(size);
            SCOPED_TRACE(icon.typeName().toStdString() + " at " + std::to_string(size));
            EXPECT_EQ(icon.size(), size);
            const QImage image = renderIcon(icon, QSizeF(size, size));
            const qreal radius = size * 0.2;

            // The tile: solid colour at the middle of the left edge (away from the glyph), or
            // the gradient's ends near the top-left and bottom-right corners.
            if (!c.tileEnd.isValid()) {
                EXPECT_TRUE(near(image.pixelColor(size / 10, size / 2), c.tile))
                    << image.pixelColor(size / 10, size / 2).name().toStdString();
            } else {
                const int inset = static_cast<int>(radius / 2);
                EXPECT_TRUE(near(image.pixelColor(inset, inset), c.tile, 30));
                EXPECT_TRUE(near(image.pixelColor(size - 1 - inset, size - 1 - inset), c.tileEnd, 30));
            }

            // Corner radius size × 0.2: the corner pixel lies outside the rounded corner, a
            // pixel a third of the radius in lies inside, and the tile reaches the edge
            // midpoints.
            EXPECT_LT(image.pixelColor(0, 0).alpha(), 40);
            EXPECT_LT(image.pixelColor(size - 1, size - 1).alpha(), 40);
            const int inside = static_cast<int>(std::ceil(radius * 0.45));
            EXPECT_EQ(image.pixelColor(inside, inside).alpha(), 255);
            EXPECT_EQ(image.pixelColor(size / 2, 0).alpha(), 255);
            EXPECT_EQ(image.pixelColor(0, size / 2).alpha(), 255);

            // The glyph sits in the middle; only Gradle's is not white.
            const QRect middle(size / 4, size / 4, size / 2, size / 2);
            const int white = countPixels(image, middle, isWhite);
            if (c.whiteGlyph) {
                EXPECT_GT(white, size * size / 64) << "white glyph pixels: " << white;
            } else {
                EXPECT_EQ(white, 0);
                const QColor glyph = rgb(0.07, 0.87, 0.84);
                EXPECT_GT(countPixels(image, middle, [&](QColor p) { return near(p, glyph, 4); }),
                          size * size / 64);
            }
            // Nothing of the glyph spills into the outer band of the tile.
            EXPECT_EQ(countPixels(image, QRect(0, 0, size, size / 8), isWhite), 0);
        }
    }
}

TEST(DrawnIcons, GitBranchGlyphIsTurnedAQuarterAnticlockwise)
{
    const int size = 64;
    const QImage git = renderIcon(GitIcon{size}, QSizeF(size, size));
    // The same symbol drawn upright, then turned by -90 degrees about the icon's centre.
    const QImage upright = renderToImage(QSize(size, size), [&](QPainter& painter) {
        Symbols::paint(painter, QRectF(0, 0, size, size), QStringLiteral("arrow.triangle.branch"),
                       size * 0.5, Qt::white);
    });
    const QImage turned = upright.transformed(QTransform().rotate(-90));
    ASSERT_EQ(turned.size(), git.size());
    int agree = 0;
    int glyph = 0;
    int uprightAgree = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool inGit = isWhite(git.pixelColor(x, y));
            const bool inTurned = turned.pixelColor(x, y).alpha() > 200;
            const bool inUpright = upright.pixelColor(x, y).alpha() > 200;
            glyph += inTurned ? 1 : 0;
            agree += (inGit && inTurned) ? 1 : 0;
            uprightAgree += (inGit && inUpright) ? 1 : 0;
        }
    }
    ASSERT_GT(glyph, 100);
    EXPECT_GT(agree, glyph * 8 / 10);
    // The branch symbol is not symmetric under the turn, so the upright one does not match.
    EXPECT_LT(uprightAgree, glyph * 6 / 10);
    // The tile is not turned: its colour still fills the square to its edges.
    EXPECT_TRUE(near(git.pixelColor(size / 10, size / 2), rgb(0.95, 0.29, 0.14)));
}

TEST(DrawnIcons, RedisShowsThreeBarsOnePixelApart)
{
    for (const int size : {32, 64}) {
        SCOPED_TRACE(size);
        const QImage image = renderIcon(RedisIcon{qreal(size)}, QSizeF(size, size));
        // Down the middle column: three white runs.
        std::vector<std::pair<int, int>> runs;
        bool inRun = false;
        for (int y = 0; y < size; ++y) {
            const QColor p = image.pixelColor(size / 2, y);
            const bool white = p.green() > 150;  // the tile's green is 0.17
            if (white && !inRun) {
                runs.push_back({y, y});
            }
            if (white) {
                runs.back().second = y;
            }
            inRun = white;
        }
        ASSERT_EQ(runs.size(), 3u);
        // Stack height 3 × 0.08 × size + 2, centred.
        const double stack = 3 * 0.08 * size + 2;
        EXPECT_NEAR(runs.front().first, size / 2.0 - stack / 2, 1.0);
        EXPECT_NEAR(runs.back().second + 1, size / 2.0 + stack / 2, 1.0);
        // Each bar is 0.4 × size wide.
        const int row = (runs[1].first + runs[1].second) / 2;
        const int width = countPixels(image, QRect(0, row, size, 1), [](QColor p) { return p.green() > 150; });
        EXPECT_NEAR(width, 0.4 * size, 1.5);
    }
}

TEST(DrawnIcons, NothingIsDrawnOutsideTheFrameAtAnySize)
{
    const int margin = 8;
    for (const int size : {1, 2, 3, 5, 7, 33}) {
        for (const IconCase& c : iconCases()) {
            const AnyDrawnIcon icon = c.make(size);
            SCOPED_TRACE(icon.typeName().toStdString() + " at " + std::to_string(size));
            const QRect frame(margin, margin, size, size);
            const QImage image = renderToImage(QSize(size + 2 * margin, size + 2 * margin),
                                               [&](QPainter& painter) {
                                                   icon.paint(painter, QRectF(frame), lightPalette());
                                               });
            int outside = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    outside += !frame.contains(x, y) && qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
                }
            }
            EXPECT_EQ(outside, 0);
        }
    }
}

TEST(DrawnIcons, LettersAreBoldAtTheirFractionOfTheSize)
{
    struct Case {
        AnyDrawnIcon (*make)(qreal size);
        QString text;
        qreal factor;
        bool monospaced;
    };
    const Case cases[] = {
        {make<NginxIcon>, QStringLiteral("NX"), 0.35, true},
        {make<GoIcon>, QStringLiteral("GO"), 0.35, false},
        {make<NPMIcon>, QStringLiteral("npm"), 0.3, true},
        {make<PHPIcon>, QStringLiteral("PHP"), 0.3, false},
        {make<KafkaIcon>, QStringLiteral("K"), 0.5, false},
        {make<YarnIcon>, QStringLiteral("Y"), 0.5, false},
        {make<MavenIcon>, QStringLiteral("M"), 0.5, false},
    };
    const int size = 96;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The ink of the text in bold at 100 pixels, scaled to the expected size.
        QFont font = c.monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                  : QGuiApplication::font();
        font.setPixelSize(100);
        font.setBold(true);
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(c.text);  // from the origin
        const qreal scale = size * c.factor / 100;

        const QImage image = renderIcon(c.make(size), QSizeF(size, size));
        int left = size, right = -1, top = size, bottom = -1;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (isWhite(image.pixelColor(x, y))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        ASSERT_GE(right, left);
        EXPECT_NEAR(right - left + 1, ink.width() * scale, 2.0);
        EXPECT_NEAR(bottom - top + 1, ink.height() * scale, 2.0);
        // The text's advance (not its ink) is centred across the tile.
        const qreal advance = QFontMetricsF(font).horizontalAdvance(c.text);
        EXPECT_NEAR(left, size / 2.0 + (ink.left() - advance / 2) * scale, 1.5);
    }
}

TEST(DrawnIcons, TileFollowsTheOfferedFrame)
{
    // A frame wider than high gives a wide tile, not a square one.
    const QImage image = renderIcon(DockerIcon{32}, QSizeF(80, 32));
    const QColor tile = rgb(0.13, 0.59, 0.95);
    EXPECT_TRUE(near(image.pixelColor(3, 16), tile));
    EXPECT_TRUE(near(image.pixelColor(76, 16), tile));
    EXPECT_TRUE(near(image.pixelColor(40, 2), tile));
    EXPECT_LT(image.pixelColor(0, 0).alpha(), 40);
    EXPECT_LT(image.pixelColor(79, 31).alpha(), 40);
    // The glyph stays centred on the wide tile.
    EXPECT_GT(countPixels(image, QRect(28, 8, 24, 16), isWhite), 20);
    EXPECT_EQ(countPixels(image, QRect(0, 0, 24, 32), isWhite), 0);
}
