#include <gtest/gtest.h>

#include <QQuickItem>

#include "panel/QmlTheme.h"
#include "support/QuickHarness.h"

using namespace tidewell;
using namespace tidewell::test;

namespace {

// The top and bottom bars of the panel, with the paddings, backgrounds and dividers that the
// panel gives them, around the loading view or the empty state.
const QByteArray panelBars = R"(
    import QtQuick
    import QtQuick.Layouts
    import Tidewell.Panel
    Rectangle {
        id: panel
        required property AppState appState
        color: Theme.windowBackground
        implicitHeight: column.implicitHeight

        component Divider: Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separatorColor }

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: header.implicitHeight + 2 * Theme.spacing8
                color: Theme.controlBackground
                HeaderView {
                    id: header
                    appState: panel.appState
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spacing12; anchors.rightMargin: Theme.spacing12
                    anchors.topMargin: Theme.spacing8; anchors.bottomMargin: Theme.spacing8
                }
            }
            Divider {}
            Item {
                Layout.fillWidth: true
                implicitHeight: search.implicitHeight + 2 * Theme.spacing8
                SearchBarView {
                    id: search
                    appState: panel.appState
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spacing12; anchors.rightMargin: Theme.spacing12
                    anchors.topMargin: Theme.spacing8; anchors.bottomMargin: Theme.spacing8
                }
            }
            Divider {}
            Item {
                Layout.fillWidth: true
                implicitHeight: filters.implicitHeight + 2 * Theme.spacing6
                Rectangle { anchors.fill: parent; color: Theme.controlBackground; opacity: 0.5 }
                FilterBarView {
                    id: filters
                    appState: panel.appState
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spacing12; anchors.rightMargin: Theme.spacing12
                    anchors.topMargin: Theme.spacing6; anchors.bottomMargin: Theme.spacing6
                }
            }
            Divider {}
            // The content area, without the port list.
            Item {
                Layout.fillWidth: true
                implicitHeight: 220
                Loader {
                    anchors.fill: parent
                    sourceComponent: panel.appState.isScanning ? loading
                                     : panel.appState.filteredPortCount === 0 ? empty : null
                }
                Component { id: loading; LoadingView {} }
                Component { id: empty; EmptyStateView { appState: panel.appState } }
            }
            Divider {}
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: footer.implicitHeight + 2 * Theme.spacing6
                color: Theme.controlBackground
                FooterView {
                    id: footer
                    appState: panel.appState
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spacing12; anchors.rightMargin: Theme.spacing12
                    anchors.topMargin: Theme.spacing6; anchors.bottomMargin: Theme.spacing6
                }
            }
        }
    }
)";

}  // namespace

TEST(PanelBars, PicturesInLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QString appearance = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        QuickHarness harness(QSize(520, 420));
        harness.setDark(dark);
        harness.scanner().returns({port(3000), port(5432), port(6379)});
        harness.appState().refresh();
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.appState().filteredPortCount() == 3; }));
        harness.appState().setLastScanDate(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 33)));
        QQuickItem* panel = harness.loadQml(panelBars);
        ASSERT_NE(panel, nullptr);
        harness.window().resize(520, int(panel->height()));
        EXPECT_TRUE(harness.save("panel-bars" + appearance));

        // The toggles that are on ("System", "Dev First") are filled with the accent colour,
        // the one that is off is not.
        const QImage image = harness.grab();
        const QColor accent = QmlTheme::accentColor();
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
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.find(QStringLiteral("emptyReasonText")) != nullptr; }));
        ASSERT_TRUE(QuickHarness::waitFor([&] { return refreshIcon->rotation() == 0; }));
        EXPECT_TRUE(harness.save("panel-bars-empty" + appearance));
    }
}
