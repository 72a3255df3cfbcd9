/*
 * Checks ProcessIconView, which picks an icon for a process name in four tiers: an image from the
 * application bundle, a drawn icon, a system symbol with colours chosen from the name, or a
 * default terminal symbol. Every evaluation of body() prints a trace of four lines, and painting
 * evaluates again, so the helpers hold a CapturedOutput around each call, either to keep the trace
 * out of the test output or to read it back. Painted results are compared with colours resolved
 * against a light palette, which LightApplicationPalette puts in place for the duration of a test.
 * The last test paints every drawn icon and one name per tier into an image for a person to look
 * at.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <limits>
#include <string>
#include <vector>

#include "IconPixels.h"
#include "panel/DrawnIcons.h"
#include "panel/ProcessIconView.h"
#include "platform/Bundle.h"
#include "support/TestSupport.h"

using namespace tidewell;
using namespace Qt::StringLiterals;
using tidewell::test::countPixels;
using tidewell::test::near;
using tidewell::test::renderToImage;
using Tier = ProcessIconView::Tier;

namespace {

// Only the window and placeholder colours are set; the expected colours are resolved against this
// same palette.
QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(236, 236, 236));
    palette.setColor(QPalette::PlaceholderText, QColor(60, 60, 67, 153));
    return palette;
}

// Evaluates the view once, keeping its trace off the test output.
ProcessIconView::Choice evaluate(const QString& name, qreal size = 32)
{
    // The capture lasts for the whole call, so the trace never reaches the test output.
    const test::CapturedOutput trace;
    return ProcessIconView(name, size).body();
}

std::vector<std::string> evaluationLines(const QString& name)
{
    // Splits the captured trace on line feeds. A final piece without a line feed is reported as a
    // failure and dropped.
    test::CapturedOutput trace;
    ProcessIconView(name, 32).body();
    const std::string output = trace.finish();
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < output.size()) {
        const auto end = output.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "every line ends with a line feed";
        if (end == std::string::npos) {
            break;
        }
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Paints the item as the scene graph would, into an image of its implicit size.
QImage paintItem(ProcessIconView& view, QSize size)
{
    // The item is given its implicit size first, as a layout would give it, so paint draws at the
    // size under test.
    view.setSize(QSizeF(view.implicitWidth(), view.implicitHeight()));
    // A non-premultiplied format, so pixelColor returns the stored alpha and colour channels as
    // they are, for the tests to compare.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.paint(&painter);
    return image;
}

// The item draws in the application's palette; these tests draw on the light one.
class LightApplicationPalette {
public:
    // previous_ is initialised before this body runs, so it holds the palette from before the
    // change and restores it on destruction.
    LightApplicationPalette() { QGuiApplication::setPalette(lightPalette()); }
    ~LightApplicationPalette() { QGuiApplication::setPalette(previous_); }

private:
    QPalette previous_ = QGuiApplication::palette();
};

QImage renderView(const QString& name, int size)
{
    ProcessIconView view(name, size);
    // The capture starts after construction, since each paint evaluates the view and prints its
    // own trace.
    const test::CapturedOutput trace;
    return paintItem(view, QSize(size, size));
}

}  // namespace

TEST(ProcessIconView, ChoiceByName)
{
    // The default tile's colours, used in the check after the loop.
    const AdaptiveColor grayTile = AdaptiveColor::gray().opacity(0.1);
    const AdaptiveColor cyanTile = AdaptiveColor::cyan().opacity(0.15);
    struct Case {
        QString name;
        Tier tier;
        QString result;  // asset name, drawn icon type or symbol name
        // The colours a case expects when it names none: gray at 0.1 and the secondary colour.
        AdaptiveColor background = AdaptiveColor::gray().opacity(0.1);
        AdaptiveColor foreground = AdaptiveColor::secondary();
    };
    // Matching ignores case ("Node", "GO") and looks for keywords inside the name, so "mariadbd"
    // gets the android image through "adb", as its trace in the next test shows, and
    // "golang-server" gets the Go icon.
    const Case cases[] = {
        {u"Node"_s, Tier::assetImage, u"node"_s},
        {u"node"_s, Tier::assetImage, u"node"_s},
        {u"mariadbd"_s, Tier::assetImage, u"android"_s},
        {u"adb"_s, Tier::assetImage, u"android"_s},
        {u"python3.11"_s, Tier::customIcon, u"PythonIcon"_s},
        {u"com.docker.backend"_s, Tier::customIcon, u"DockerIcon"_s},
        {u"postgres"_s, Tier::customIcon, u"PostgreSQLIcon"_s},
        {u"psql"_s, Tier::customIcon, u"PostgreSQLIcon"_s},
        {u"git"_s, Tier::customIcon, u"GitIcon"_s},
        {u"go"_s, Tier::customIcon, u"GoIcon"_s},
        {u"GO"_s, Tier::customIcon, u"GoIcon"_s},
        {u"golang-server"_s, Tier::customIcon, u"GoIcon"_s},
        {u"cargo"_s, Tier::customIcon, u"RustIcon"_s},
        {u"rustc"_s, Tier::customIcon, u"RustIcon"_s},
        {u"mongod"_s, Tier::customIcon, u"MongoDBIcon"_s},
        {u"rails"_s, Tier::customIcon, u"RubyIcon"_s},
        {u"php-fpm"_s, Tier::customIcon, u"PHPIcon"_s},
        {u"redis-server"_s, Tier::customIcon, u"RedisIcon"_s},
        {u"mysqld"_s, Tier::customIcon, u"MySQLIcon"_s},
        {u"nginx"_s, Tier::customIcon, u"NginxIcon"_s},
        {u"pnpm"_s, Tier::customIcon, u"NPMIcon"_s},
        {u"java"_s, Tier::customIcon, u"JavaIcon"_s},
        {u"kubectl"_s, Tier::customIcon, u"KubernetesIcon"_s},
        {u"httpd"_s, Tier::customIcon, u"ApacheIcon"_s},
        {u"elastic-agent"_s, Tier::customIcon, u"ElasticsearchIcon"_s},
        {u"kafka"_s, Tier::customIcon, u"KafkaIcon"_s},
        {u"rabbitmq-server"_s, Tier::customIcon, u"RabbitMQIcon"_s},
        {u"yarn"_s, Tier::customIcon, u"YarnIcon"_s},
        {u"gradle"_s, Tier::customIcon, u"GradleIcon"_s},
        {u"mvn"_s, Tier::customIcon, u"MavenIcon"_s},
        // The symbol tier sees only what the first two tiers left.
        {u"github"_s, Tier::systemSymbol, u"arrow.triangle.branch"_s},
        {u"gopls"_s, Tier::systemSymbol, u"hare.fill"_s, cyanTile, AdaptiveColor::cyan()},
        {u"django"_s, Tier::systemSymbol, u"hare.fill"_s, cyanTile, AdaptiveColor::cyan()},
        {u"vscode-server"_s, Tier::systemSymbol, u"chevron.left.slash.chevron.right"_s},
        {u"dotnet"_s, Tier::systemSymbol, u"square.grid.2x2.fill"_s},
        {u"cassandra"_s, Tier::systemSymbol, u"circle.hexagongrid.fill"_s},
        {u"sqlite"_s, Tier::systemSymbol, u"cylinder"_s},
        {u"caddy"_s, Tier::systemSymbol, u"shield.fill"_s},
        {u"vite"_s, Tier::systemSymbol, u"bolt.fill"_s},
        {u"firefox"_s, Tier::systemSymbol, u"flame"_s},
        {u"msedge"_s, Tier::systemSymbol, u"globe.europe.africa.fill"_s},
        {u"hg"_s, Tier::systemSymbol, u"arrow.triangle.pull"_s},
        {u"launchd"_s, Tier::defaultIcon, u"terminal.fill"_s},
        {u"kernel_task"_s, Tier::defaultIcon, u"terminal.fill"_s},
        {u""_s, Tier::defaultIcon, u"terminal.fill"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.name.toStdString() + "'");
        const ProcessIconView::Choice choice = evaluate(c.name);
        EXPECT_EQ(choice.tier, c.tier);
        // Each tier fills a different field of the choice, so only the field of the expected tier
        // is checked.
        switch (c.tier) {
        case Tier::assetImage:
            EXPECT_EQ(choice.assetName, c.result);
            break;
        case Tier::customIcon:
            ASSERT_TRUE(choice.customIcon.has_value());
            EXPECT_EQ(choice.customIcon->typeName(), c.result);
            // The drawn icon is made at the size asked for, 32 here.
            EXPECT_EQ(choice.customIcon->size(), 32);
            break;
        case Tier::systemSymbol:
        case Tier::defaultIcon:
            EXPECT_EQ(choice.symbolName, c.result);
            // Only the symbol and default tiers carry tile and symbol colours.
            EXPECT_TRUE(choice.background == c.background);
            EXPECT_TRUE(choice.foreground == c.foreground);
            break;
        }
    }
    // The default tile does not take its colours from the name tests.
    EXPECT_TRUE(evaluate(u"launchd"_s).background == grayTile);
}

// The symbol name is the first table row whose keyword appears in the name. A short keyword early
// in the table wins, so these names get a symbol meant for other names.
TEST(ProcessIconView, SymbolAndColourTablesGoInOrderOnPlainSubstrings)
{
    // Earlier short keywords take names meant for later rows.
    EXPECT_EQ(ProcessIconView::getSystemIconName(u"cargo"_s), u"hare.fill"_s);
    // For an unfiltered name, the symbol tier can still answer, even where the drawn-icon tier
    // would have taken the name first.
    EXPECT_EQ(ProcessIconView::getSystemIconName(u"mongod"_s), u"hare.fill"_s);
    EXPECT_EQ(ProcessIconView::getSystemIconName(u"pnpm"_s), u"cube.box.fill"_s);
    EXPECT_EQ(ProcessIconView::getSystemIconName(u"python"_s),
              u"chevron.left.forwardslash.chevron.right"_s);
    EXPECT_EQ(ProcessIconView::getSystemIconName(u"KAFKA"_s), u"arrow.triangle.branch"_s);
    // A name matching no keyword gives no symbol; the view then falls back to the default tier.
    EXPECT_FALSE(ProcessIconView::getSystemIconName(u"launchd"_s).has_value());
    // java before go: "javago" is orange.
    EXPECT_TRUE(ProcessIconView::getSystemIconForeground(u"javago"_s) == AdaptiveColor::orange());
    EXPECT_TRUE(ProcessIconView::getSystemIconBackground(u"rustc"_s)
                == AdaptiveColor::orange().opacity(0.15));
    EXPECT_TRUE(ProcessIconView::getSystemIconForeground(u"PHP"_s) == AdaptiveColor::purple());
    // Bundle-image names never get a drawn icon, even when a drawn-icon keyword is present.
    EXPECT_FALSE(ProcessIconView::getCustomIcon(u"node-python"_s, 32).has_value());
    EXPECT_FALSE(ProcessIconView::getCustomIcon(u"mariadb-docker"_s, 32).has_value());
    // Lower-casing does not depend on the locale: a capital I becomes a plain i.
    EXPECT_EQ(ProcessIconView::getSystemIconName(u"INTELLIJ"_s), u"lightbulb.fill"_s);
}

TEST(ProcessIconView, TraceLinesOfOneEvaluationPerTier)
{
    struct TraceCase {
        QString name;
        std::vector<std::string> lines;
    };
    // Each trace is four lines: the name, the asset check with the lower-cased name, the asset
    // result, and the tier chosen. The name is quoted as given, while matching uses the
    // lower-cased copy.
    const TraceCase cases[] = {
        {u"launchd"_s,
         {
             "🔍 ProcessIconView - processName: 'launchd'",
             "      🔎 getAssetImage checking: 'launchd' (lowercased: 'launchd')",
             "      ❌ No asset match found for: 'launchd'",
             "   \u26A0\uFE0F Using default icon for: 'launchd'",
         }},
        {u"Node"_s,
         {
             "🔍 ProcessIconView - processName: 'Node'",
             "      🔎 getAssetImage checking: 'Node' (lowercased: 'node')",
             "      ✅ Matched 'node' - returning asset: 'node'",
             "   ✅ Found asset image: 'node' for process: 'Node'",
         }},
        {u"mariadbd"_s,
         {
             "🔍 ProcessIconView - processName: 'mariadbd'",
             "      🔎 getAssetImage checking: 'mariadbd' (lowercased: 'mariadbd')",
             "      ✅ Matched 'adb' - returning asset: 'android'",
             "   ✅ Found asset image: 'android' for process: 'mariadbd'",
         }},
        {u"Python3.11"_s,
         {
             "🔍 ProcessIconView - processName: 'Python3.11'",
             "      🔎 getAssetImage checking: 'Python3.11' (lowercased: 'python3.11')",
             "      ❌ No asset match found for: 'Python3.11'",
             "   🎨 Using custom drawn icon for: 'Python3.11'",
         }},
        // The name is quoted as it is, markup and all.
        {u"<b>github</b>"_s,
         {
             "🔍 ProcessIconView - processName: '<b>github</b>'",
             "      🔎 getAssetImage checking: '<b>github</b>' (lowercased: '<b>github</b>')",
             "      ❌ No asset match found for: '<b>github</b>'",
             "   🔧 Using system icon: 'arrow.triangle.branch' for: '<b>github</b>'",
         }},
    };
    for (const TraceCase& c : cases) {
        EXPECT_EQ(evaluationLines(c.name), c.lines) << c.name.toStdString();
    }

    // Each paint is an evaluation of its own.
    ProcessIconView view(u"launchd"_s, 32);
    test::CapturedOutput trace;
    paintItem(view, QSize(32, 32));
    paintItem(view, QSize(32, 32));
    const std::string output = trace.finish();
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 8);
}

TEST(ProcessIconView, PaintsEachTier)
{
    // The application palette is light for every paint below, and the same palette resolves the
    // expected colours.
    const LightApplicationPalette light;
    const QPalette palette = lightPalette();
    for (const int size : {32, 64}) {
        SCOPED_TRACE(size);
        const ProcessIconView view(u"x"_s, size);
        // The implicit size equals the requested size in both dimensions.
        EXPECT_EQ(view.implicitWidth(), size);
        EXPECT_EQ(view.implicitHeight(), size);

        // Tier 1: the bundle image, clipped to the rounded tile.
        const QImage node = renderView(u"node"_s, size);
        const QImage bundle = Bundle::main().image(u"node"_s);
        ASSERT_FALSE(bundle.isNull());
        // The centre pixel matches the bundle image scaled the same way, within a tolerance of 40
        // per channel.
        EXPECT_TRUE(near(node.pixelColor(size / 2, size / 2),
                         bundle.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             .pixelColor(size / 2, size / 2),
                         40));
        // The corner lies outside the rounded tile, so it is nearly transparent, while the middle
        // of the left edge is fully covered.
        EXPECT_LT(node.pixelColor(0, 0).alpha(), 40);
        EXPECT_EQ(node.pixelColor(0, size / 2).alpha(), 255);
        EXPECT_FALSE(Bundle::main().image(u"android"_s).isNull());

        // Tier 2: the drawn icon fills the frame.
        const QImage go = renderView(u"go"_s, size);
        // A point a tenth of the way in from the left edge is already inside the drawn icon's
        // colour.
        EXPECT_TRUE(near(go.pixelColor(size / 10, size / 2), QColor::fromRgbF(0, 0.68f, 0.84f)));

        // Tier 3: cyan tile at opacity 0.15 with a cyan symbol; corner radius size × 0.2.
        const QImage gopls = renderView(u"gopls"_s, size);
        const QColor cyan = AdaptiveColor::cyan().resolve(palette);
        QColor cyanTile = cyan;
        cyanTile.setAlphaF(0.15f);
        // With a corner radius of size × 0.2 (6.4 at 32), the point at (size/10, size/2) is inside
        // the tile, and (0, 0) is outside.
        EXPECT_TRUE(near(gopls.pixelColor(size / 10, size / 2), cyanTile, 6))
            << gopls.pixelColor(size / 10, size / 2).name(QColor::HexArgb).toStdString() << " "
            << cyanTile.name(QColor::HexArgb).toStdString();
        EXPECT_LT(gopls.pixelColor(0, 0).alpha(), 10);
        // The cyan symbol must cover more than size²/64 pixels of the centre square: 16 at 32
        // pixels, 64 at 64.
        EXPECT_GT(countPixels(gopls, QRect(size / 4, size / 4, size / 2, size / 2),
                              [&](QColor p) { return near(p, cyan, 3); }),
                  size * size / 64);

        // Tier 4: gray tile at opacity 0.1, the terminal symbol in the secondary colour.
        const QImage launchd = renderView(u"launchd"_s, size);
        QColor grayTile = AdaptiveColor::gray().resolve(palette);
        grayTile.setAlphaF(0.1f);
        EXPECT_TRUE(near(launchd.pixelColor(size / 10, size / 2), grayTile, 8));
        const QColor secondary = AdaptiveColor::secondary().resolve(palette);
        EXPECT_GT(countPixels(launchd, QRect(size / 4, size / 4, size / 2, size / 2),
                              [&](QColor p) {
                                  // A pixel counts as the symbol if its alpha is above four fifths
                                  // of the secondary colour's alpha and its red channel is within
                                  // 20 of that colour's red.
                                  return p.alpha() > secondary.alpha() * 4 / 5 && std::abs(p.red() - secondary.red()) < 20;
                              }),
                  size * size / 64);
    }
}

TEST(ProcessIconView, OddSizesGiveAnItemOfWholePixelsWithinBounds)
{
    struct Case {
        qreal size;
        int edge;
    };
    // The size rounds to whole pixels (31.5 gives 32). Negative sizes and NaN give 0, and anything
    // from 1e9 up, infinity included, stops at 4096.
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {31.5, 32},
        {-5, 0},
        {1e9, 4096},
        {1e12, 4096},
        {std::numeric_limits<qreal>::infinity(), 4096},
        {std::numeric_limits<qreal>::quiet_NaN(), 0},
    };
    // Static, because only a lambda with no captures converts to the QtMessageHandler function
    // pointer.
    static int warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString&) {
            // Only warnings are counted; other message types pass unnoticed.
            warnings += type == QtWarningMsg ? 1 : 0;
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        warnings = 0;
        ProcessIconView view(u"python"_s, c.size);
        EXPECT_EQ(view.implicitWidth(), c.edge);
        EXPECT_EQ(view.implicitHeight(), c.edge);
        test::CapturedOutput trace;
        // The painted image is always 8×8, whatever the item's size, so even a 4096-pixel item
        // must paint without a warning.
        paintItem(view, QSize(8, 8));
        trace.finish();
        EXPECT_EQ(warnings, 0);
    }
    // The earlier handler is put back, so later tests print messages as usual.
    qInstallMessageHandler(previous);
}

TEST(ProcessIconView, GalleryForALookByEye)
{
    // Every drawn icon and one name per tier, at 32 and at 64 pixels, on light and dark.
    const QStringList names = {
        u"python"_s, u"docker"_s, u"postgres"_s, u"mongod"_s, u"redis"_s, u"mysql"_s,
        u"nginx"_s, u"git"_s, u"npm"_s, u"java"_s, u"kubectl"_s, u"httpd"_s,
        u"elasticsearch"_s, u"kafka"_s, u"rabbitmq"_s, u"go"_s, u"cargo"_s, u"rails"_s,
        u"php"_s, u"yarn"_s, u"gradle"_s, u"maven"_s,
        u"node"_s, u"adb"_s, u"gopls"_s, u"github"_s, u"sqlite"_s, u"vscode-server"_s,
        u"chrome"_s, u"launchd"_s,
    };
    const int cell = 112;
    const int columns = 10;
    // A row count rounded up: 30 names in 10 columns give 3 rows, so the image is 1120 × 672, with
    // the light half on top and the dark half below.
    const int rows = static_cast<int>((names.size() + columns - 1) / columns);
    // The image starts uninitialised; each half is filled with its window colour before anything
    // is drawn on it.
    QImage gallery(columns * cell, rows * cell * 2, QImage::Format_ARGB32);
    QPainter painter(&gallery);
    for (int half = 0; half < 2; ++half) {
        QPalette palette = lightPalette();
        if (half == 1) {
            palette.setColor(QPalette::Window, QColor(40, 40, 40));
            palette.setColor(QPalette::PlaceholderText, QColor(235, 235, 245, 153));
        }
        painter.fillRect(QRect(0, half * rows * cell, columns * cell, rows * cell),
                         palette.color(QPalette::Window));
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QPoint origin(static_cast<int>(i % columns) * cell,
                                half * rows * cell + static_cast<int>(i / columns) * cell);
            test::CapturedOutput trace;
            // Both choices are evaluated while the trace is captured. paintChoice takes the
            // palette as an argument, so the dark half needs no change to the application palette.
            const ProcessIconView::Choice small = ProcessIconView(names[i], 32).body();
            const ProcessIconView::Choice large = ProcessIconView(names[i], 64).body();
            trace.finish();
            // In each 112-pixel cell, the 32-pixel icon is drawn at (4, 36), the 64-pixel icon at
            // (42, 20), and the name below them at y 88.
            ProcessIconView::paintChoice(painter, QRectF(origin + QPointF(4, 36), QSizeF(32, 32)),
                                         small, 32, palette);
            ProcessIconView::paintChoice(painter, QRectF(origin + QPointF(42, 20), QSizeF(64, 64)),
                                         large, 64, palette);
            QFont font = painter.font();
            font.setPixelSize(10);
            painter.setFont(font);
            painter.setPen(half == 0 ? Qt::black : Qt::white);
            painter.drawText(QRectF(origin + QPointF(0, 88), QSizeF(cell, 16)), Qt::AlignCenter,
                             names[i]);
        }
    }
    painter.end();
    // Written to the test binary directory, and the save is checked so a failed write fails the
    // test.
    EXPECT_TRUE(gallery.save(QStringLiteral(TIDEWELL_TEST_BINARY_DIR "/process-icons-gallery.png")));
}
