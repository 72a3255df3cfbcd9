#include <gtest/gtest.h>

#include <QQuickItem>

#include "base/Theme.h"
#include "support/QuickHarness.h"

using namespace tidewell;
using namespace tidewell::test;

TEST(PanelBars, PicturesInLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QString appearance = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        QuickHarness harness;
        harness.setDark(dark);
        harness.scanner().returns({port(3000), port(5432), port(6379)});
        harness.appState().refresh();
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.appState().filteredPortCount() == 3; }));
        harness.appState().setLastScanDate(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 33)));
        // The whole panel: its bars with their paddings, backgrounds and dividers.
        QQuickItem* panel = harness.load(QStringLiteral("MenuBarView"), {}, QStringLiteral("Tidewell.MenuBar"));
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(harness.save("panel-bars" + appearance));

        // The toggles that are on ("System", "Dev First") are filled with the accent colour,
        // the one that is off is not.
        const QImage image = harness.grab();
        const QColor accent = Theme::accentColor();
        const auto fill = [&](const char* objectName) {
            QQuickItem* toggle = harness.find(QString::fromLatin1(objectName));
            return image.pixelColor(toggle->mapToScene(QPointF(3, toggle->height() / 2)).toPoint());
        };
        EXPECT_EQ(fill("systemToggle"), accent);
        EXPECT_EQ(fill("devFirstToggle"), accent);
        EXPECT_NE(fill("favoritesToggle"), accent);

        // A search and a full scan under way, once the indicators have faded in and the refresh
        // icon has turned a little.
        HeldScan scan(harness.scanner(), {port(3000)});
        harness.click(harness.find(QStringLiteral("searchField")));
        harness.type(QStringLiteral("postgres"));
        harness.appState().scanPorts();
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.scanner().calls() == 2; }));
        const auto contentOf = [&](const char* objectName) {
            return harness.find(QString::fromLatin1(objectName))->property("contentItem").value<QQuickItem*>();
        };
        QQuickItem* footerBusy = contentOf("footerBusyIndicator");
        QQuickItem* loadingBusy = contentOf("loadingIndicator");
        QQuickItem* refreshIcon = contentOf("refreshButton");
        ASSERT_TRUE(QuickHarness::waitFor([&] {
            return footerBusy->opacity() == 1 && loadingBusy->opacity() == 1 && refreshIcon->rotation() > 30;
        }));
        EXPECT_TRUE(harness.save("panel-bars-scanning" + appearance));

        // Nothing matches the search.
        scan.release();
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.find(QStringLiteral("emptyReasonText"))->isVisible(); }));
        ASSERT_TRUE(QuickHarness::waitFor([&] { return refreshIcon->rotation() == 0; }));
        EXPECT_TRUE(harness.save("panel-bars-empty" + appearance));
    }
}
