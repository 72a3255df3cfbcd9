// Pictures of the port list with every kind of row, in light and dark, for a person to look at:
// build/tests/screenshots/port-list-light.png and port-list-dark.png, and the same list in the
// panel's content area with its scroll bar (port-list-scrolled-light.png, -dark.png).

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>
#include <QQuickItem>

#include "panel/DesktopFixture.h"
#include "support/QuickHarness.h"

using namespace tidewell;
using namespace tidewell::test;

namespace {

// An application icon as a desktop theme would draw one: a gradient tile with a white glyph.
QImage applicationIcon()
{
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 64, 64);
    gradient.setColorAt(0, QColor(48, 200, 190));
    gradient.setColorAt(1, QColor(30, 110, 200));
    painter.fillRect(icon.rect(), gradient);
    painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({{18, 22}, {30, 32}, {18, 42}}));
    painter.drawLine(QPointF(34, 44), QPointF(46, 44));
    return icon;
}

ProcessInfo withPath(ProcessInfo info, std::string path)
{
    info.path = std::move(path);
    return info;
}

}  // namespace

TEST(PortListGallery, EveryKindOfRowInLightAndDark)
{
    const DesktopFixture desktop(applicationIcon());
    const std::vector<Port> ports = {
        port(8080, withPath(process(2311, "java"), "/usr/lib/jvm/java-17/bin/java")),
        port(8000, process(2290, "Python3")),
        port(3000, process(4101, "node")),
        port(5173, process(4102, "vite-dev-server-for-the-storefront-with-a-very-long-name")),
        port(5432, process(812, "com.docker.backend", false,
                           DockerInfo{"3f2a9c81d0e4", "billing-db", "postgres:16-alpine", std::nullopt, false})),
        port(6379, process(977, "redis-server")),
        port(9999, process(812, "com.docker.backend", false,
                           DockerInfo{"b71e02d4aa93", "storefront-web", "nginx:1.25-alpine", std::nullopt, false})),
        port(9229, withPath(process(5120, "toolbox"), desktop.toolboxPath())),
        port(631, withPath(process(1, "cupsd", true), "/usr/sbin/cupsd")),
        port(7000, process(391, "ControlCenter")),
        port(49152),
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QuickHarness harness(QSize(520, 860));
        harness.setDark(dark);
        harness.appState().setPorts(ports);
        harness.appState().applyFilters();
        harness.appState().setFavorites({8080, 6379});
        QQuickItem* list = harness.load("ProcessListView", {{"selectedPortId", "3000-127.0.0.1"}});
        ASSERT_NE(list, nullptr);
        // The pointer over the Redis row: its actions come up and its background shows.
        QQuickItem* hovered = nullptr;
        for (QQuickItem* entry : list->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (entry->property("portId").toString() == QLatin1String("6379-127.0.0.1")) {
                hovered = entry->findChild<QQuickItem*>(QStringLiteral("processRow"));
            }
        }
        ASSERT_NE(hovered, nullptr);
        harness.hoverAway();  // a move to where the pointer already is would be no move at all
        harness.hover(hovered);
        QQuickItem* background = hovered->findChild<QQuickItem*>(QStringLiteral("hoverBackground"));
        EXPECT_TRUE(QuickHarness::waitFor([&] { return background->opacity() == 1.0; }));
        EXPECT_TRUE(harness.save(dark ? "port-list-dark" : "port-list-light"));

        // The panel's content area holds about seven rows; the rest is a scroll away.
        harness.window().resize(520, 380);
        list->setHeight(380);
        EXPECT_TRUE(QuickHarness::waitFor([&] { return harness.find("scrollBar")->isVisible(); }));
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 5), Q_ARG(int, 0 /* ListView.Beginning */));
        harness.hoverAway();
        EXPECT_TRUE(QuickHarness::waitFor([&] { return background->opacity() == 0.0; }));
        EXPECT_TRUE(harness.save(dark ? "port-list-scrolled-dark" : "port-list-scrolled-light"));
    }
}
