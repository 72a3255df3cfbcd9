/*
 * Checks what the QML panel views are built on: the Theme singleton's colours and constants, the
 * Symbol and BadgeStyle items, the AnalyticsManager bridge, ProcessIconView's per-paint name
 * lookup, the typed AppState property, and the rule that QML warnings fail a test. Each test
 * builds its own QuickHarness, loads inline QML with loadQml and finds children by objectName. The
 * value tests read those children's properties. The drawing tests grab the rendered image and
 * measure it with share and close. setDark switches the appearance on the loaded scene, and the
 * bound Theme properties are then read again.
 */
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QFontMetrics>
#include <QQuickItem>

#include "base/Theme.h"
#include "support/QmlWarnings.h"
#include "support/QuickHarness.h"
#include "support/TestSupport.h"

using namespace tidewell;
using namespace tidewell::test;

namespace {

// The share of pixels inside `area` for which `test` holds.
template <typename Test>
double share(const QImage& image, const QRect& area, Test test)
{
    // Both bounds are inclusive, as QRect's right() and bottom() are, so QRect(0, 0, 32, 32)
    // visits x and y from 0 to 31, which is 1024 pixels and matches width() times height() below.
    int hits = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            hits += test(image.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return double(hits) / (area.width() * area.height());
}

// Only red, green and blue are compared and alpha is ignored; each channel may differ by at most
// tolerance, so with the default 6 the colours (0, 122, 255) and (5, 128, 250) are close but (0,
// 129, 255) is not.
bool close(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST(QmlTheme, ColoursFollowThePaletteAndConstantsMatchTheTheme)
{
    QuickHarness harness;
    QQuickItem* probe = harness.loadQml(R"(
        import QtQuick
        import Tidewell.Panel
        Item {
            property color blue: Theme.dockerColor
            property color window: Theme.windowBackground
            property real rowMinHeight: Theme.rowMinHeight
            property font portFont: Theme.portNumberFont
            property int hover: Theme.rowHoverDuration
        }
    )");
    ASSERT_NE(probe, nullptr);
    // Before setDark, the test expects the light values: the light blue, and the window colour
    // taken from lightPalette().
    EXPECT_EQ(probe->property("blue").value<QColor>(), QColor(0, 122, 255));
    EXPECT_EQ(probe->property("window").value<QColor>(), lightPalette().color(QPalette::Window));
    EXPECT_EQ(probe->property("rowMinHeight").toReal(), 52);
    EXPECT_EQ(probe->property("portFont").value<QFont>(), Theme::portNumberFont());
    EXPECT_EQ(probe->property("hover").toInt(), 100);

    // The probe is not reloaded, so the dark values below can only appear if the Theme properties
    // are live bindings that re-evaluate when the appearance changes.
    harness.setDark(true);
    EXPECT_EQ(probe->property("blue").value<QColor>(), QColor(10, 132, 255));
    EXPECT_EQ(probe->property("window").value<QColor>(), darkPalette().color(QPalette::Window));
}

TEST(SymbolItem, DrawsAKnownNameInItsColourAndNothingForAnUnknownOne)
{
    // An 80 by 40 scene fits both 32-pixel symbols side by side in the Row, the known one at x 0
    // to 31 and the unknown one at x 32 to 63.
    QuickHarness harness(QSize(80, 40));
    QQuickItem* row = harness.loadQml(R"(
        import QtQuick
        import Tidewell.Panel
        Row {
            Symbol { objectName: "known"; name: "star.fill"; size: 32; color: "#ff0000" }
            Symbol { objectName: "unknown"; name: "no.such.symbol"; size: 32; color: "#ff0000" }
        }
    )");
    ASSERT_NE(row, nullptr);
    QQuickItem* known = harness.find(QStringLiteral("known"));
    QQuickItem* unknown = harness.find(QStringLiteral("unknown"));
    ASSERT_NE(known, nullptr);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(known->implicitWidth(), 32);
    // The known property reports whether the name resolved to a symbol; implicitWidth follows size
    // even for the known one.
    EXPECT_TRUE(known->property("known").toBool());
    EXPECT_FALSE(unknown->property("known").toBool());

    const QImage image = harness.grab();
    // Thresholds rather than exact red, so antialiased edge pixels of the glyph still count.
    const auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    // A glyph does not fill its box, so only a fifth of the first square must be red; the second
    // square must have none, meaning an unknown name draws nothing at all rather than a fallback
    // shape.
    EXPECT_GT(share(image, QRect(0, 0, 32, 32), red), 0.2);
    EXPECT_EQ(share(image, QRect(32, 0, 32, 32), red), 0.0);
}

TEST(BadgeStyleQml, WhiteContentOnARoundedColouredBadgeEighteenHigh)
{
    // Each appearance gets a fresh harness, because the badge colour and its contrast handling
    // differ between light and dark.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QuickHarness harness(QSize(120, 30));
        harness.setDark(dark);
        harness.loadQml(R"(
            import QtQuick
            import Tidewell.Panel
            Item {
                BadgeStyle {
                    id: badge
                    objectName: "badge"
                    x: 4; y: 4
                    color: Theme.dockerColor
                    Text { objectName: "text"; text: "Docker"; font: badge.font; color: badge.foreground
                           anchors.verticalCenter: parent.verticalCenter }
                }
                BadgeStyle { objectName: "compact"; x: 70; isCompact: true; color: Theme.systemColor
                             Text { text: "Docker"; font: Theme.badgeFont } }
            }
        )");
        QQuickItem* badge = harness.find(QStringLiteral("badge"));
        QQuickItem* text = harness.find(QStringLiteral("text"));
        QQuickItem* compact = harness.find(QStringLiteral("compact"));
        ASSERT_NE(badge, nullptr);
        ASSERT_NE(text, nullptr);
        ASSERT_NE(compact, nullptr);
        // Height is fixed at 18; width is the content plus padding on both sides, 6 each for a
        // normal badge and 4 each for a compact one, so text 40 wide gives 52 and 48. The compact
        // badge is measured against the first badge's text, so this relies on badge.font and
        // Theme.badgeFont having the same width.
        EXPECT_EQ(badge->height(), 18);
        EXPECT_EQ(badge->width(), text->implicitWidth() + 12);
        EXPECT_EQ(compact->width(), text->implicitWidth() + 8);

        const QImage image = harness.grab();
        QuickHarness::save(image, dark ? "badge-dark" : "badge-light");
        // Resolved from the same palette the harness was switched to, so the expected colour
        // matches what BadgeStyle bound to.
        const QColor colour = Theme::dockerColor(dark ? darkPalette() : lightPalette());
        // The badge colour along the left padding; the very corner is cut by the radius.
        EXPECT_TRUE(close(image.pixelColor(4 + 2, 4 + 9), colour));
        // The top-left pixel must differ from the badge colour by more than 2 in some channel,
        // which holds only when the radius leaves that corner uncovered.
        EXPECT_FALSE(close(image.pixelColor(4, 4), colour, 2));
        // Some of the text is white.
        EXPECT_GT(share(image, QRect(4 + 6, 4 + 2, int(text->implicitWidth()), 14),
                        [](QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; }),
                  0.02);
    }
}

TEST(QmlAnalytics, ForwardsEventsWithParametersInTheClientsKinds)
{
    QuickHarness harness(QSize(10, 10));
    QQuickItem* view = harness.loadQml(R"(
        import QtQuick
        import Tidewell.Panel
        Item {
            function run() {
                AnalyticsManager.logClick("toggle_favorite", "process_list_view",
                                          { "port": 8080, "is_favorite": true, "process": "node" })
                AnalyticsManager.logPageView("loading_view")
                AnalyticsManager.logEvent("update_download_clicked")
            }
        }
    )");
    ASSERT_NE(view, nullptr);
    // Loading may already have logged events, so the list is emptied before run is called.
    harness.analytics().clear();
    QMetaObject::invokeMethod(view, "run");

    const auto& events = harness.analytics().events;
    // Three calls give four events: logPageView records page_view at index 1 and one more event
    // before the plain event at index 3, and the test leaves index 2 unchecked.
    ASSERT_EQ(events.size(), 4u);
    ASSERT_TRUE(events[0].parameters.has_value());
    QVariantMap click = *events[0].parameters;
    // The timestamp cannot be predicted, so it is dropped before the map is compared.
    click.remove(QStringLiteral("timestamp"));
    EXPECT_EQ(events[0].name, "click");
    // The click's own arguments become button_name and page_name, merged with the extra map. The
    // JavaScript number 8080 must arrive as a qint64 and not as a double.
    EXPECT_TRUE(sameParameters(click, QVariantMap{{"button_name", "toggle_favorite"},
                                                  {"page_name", "process_list_view"},
                                                  {"port", qint64(8080)},
                                                  {"is_favorite", true},
                                                  {"process", "node"}}))
        << describeParameters(click);
    EXPECT_EQ(events[1].name, "page_view");
    // A plain event carries no parameter map at all, not an empty one.
    EXPECT_EQ(events[3], (RecordedEvent{"update_download_clicked", std::nullopt}));
}

TEST(ProcessIconViewQml, EachPaintEvaluatesTheNameAgain)
{
    QuickHarness harness(QSize(40, 40));
    // Collects everything written to the output from here until finish() is called.
    CapturedOutput trace;
    QQuickItem* icon = harness.loadQml(R"(
        import QtQuick
        import Tidewell.Panel
        ProcessIconView { processName: "launchd"; size: 32 }
    )");
    ASSERT_NE(icon, nullptr);
    // Each grab forces a render, so the two grabs give two paints with different names.
    harness.grab();
    icon->setProperty("processName", QStringLiteral("gopls"));
    harness.grab();
    const std::string output = trace.finish();
    EXPECT_EQ(icon->implicitWidth(), 32);
    // Both quoted names must appear in the captured output, so the lookup ran for the first paint
    // and again after the name changed, rather than once at creation.
    EXPECT_NE(output.find("'launchd'"), std::string::npos);
    EXPECT_NE(output.find("'gopls'"), std::string::npos);
}

TEST(QmlAppState, ViewsReadTheStateThroughATypedProperty)
{
    QuickHarness harness(QSize(10, 10));
    // The scanner is set up before the view loads, but nothing is listed until a scan runs.
    harness.scanner().returns({port(3000, process(41, "node")), port(5432)});
    QQuickItem* view = harness.loadQml(R"(
        import QtQuick
        import Tidewell.Panel
        Item {
            required property AppState appState
            property int count: appState.filteredPortCount
            property bool scanned: !isNaN(appState.lastScanTime.getTime())
            property bool favourite: { appState.favorites; return appState.isFavorite(3000) }
        }
    )");
    ASSERT_NE(view, nullptr);
    // Before any scan, lastScanTime is an invalid date, whose getTime() is NaN, so scanned is
    // false.
    EXPECT_EQ(view->property("count").toInt(), 0);
    EXPECT_FALSE(view->property("scanned").toBool());

    // The scan finishes later, so the count is polled until the binding shows both ports.
    harness.appState().scanPorts();
    EXPECT_TRUE(QuickHarness::waitFor([&] { return view->property("count").toInt() == 2; }));
    EXPECT_TRUE(view->property("scanned").toBool());
    // The favourite binding reads appState.favorites only to depend on it, so it re-evaluates when
    // toggleFavorite changes the set, even though isFavorite itself is a plain call.
    harness.appState().toggleFavorite(3000);
    EXPECT_TRUE(view->property("favourite").toBool());
}

// A view that writes a QML or JavaScript warning fails its test, whatever else the test checks.
TEST(QmlWarningsFailTests, ABindingOrScriptWarningFailsTheTestThatWritesIt)
{
    QuickHarness harness;
    // Loading reports a QML warning as a non-fatal gtest failure. EXPECT_NONFATAL_FAILURE requires
    // exactly one such failure whose message contains the text, and absorbs it so this test still
    // passes.
    EXPECT_NONFATAL_FAILURE(harness.loadQml("import QtQuick\nItem { property int number: undefined }\n"),
                            "Unable to assign [undefined] to int");
    EXPECT_NONFATAL_FAILURE(
        harness.loadQml("import QtQuick\nItem { Component.onCompleted: console.warn(\"not quite right\") }\n"),
        "not quite right");
    // Qt's other messages are no view's fault.
    qWarning("QStandardPaths: a message of Qt's own");
    // isQmlWarning decides by the message text: a conversion warning naming a .qml file under qrc
    // belongs to a view, while a QStandardPaths message does not.
    EXPECT_TRUE(isQmlWarning(QStringLiteral("\"Could not convert argument 0 at\"\n\t \"expression for "
                                            "isFavorite@qrc:/qt-project.org/imports/Tidewell/Panel/ProcessRowView.qml:27\"")));
    EXPECT_FALSE(isQmlWarning(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set")));
}
