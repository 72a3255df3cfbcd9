/*
 * Tests the developer-keyword check of PortListModel and the ProcessRowView QML row that shows one
 * port. Each row test builds a QuickHarness, loads the row with the roles QuickHarness::rowRoles
 * makes from a Port, and inspects items by object name: texts, badges, icons, opacities,
 * tool-tips, the clipboard and the recorded analytics events. The helpers below build ProcessInfo
 * and DockerInfo values, and they read items in a way that turns a missing item into a failed
 * comparison rather than a crash. DesktopFixture supplies the application path used by the
 * application-icon cases.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QJSValue>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <optional>

#include "panel/PortListModel.h"
#include "panel/DesktopFixture.h"
#include "support/QuickHarness.h"

using namespace tidewell;
using namespace tidewell::test;

namespace {

// Builds a DockerInfo with a fixed container ID and the given name and image; the row tests expect
// that ID as the container detail. The last two fields are passed as std::nullopt and false.
DockerInfo container(std::string name, std::string image)
{
    return DockerInfo{"3f2a9c81d0e4", std::move(name), std::move(image), std::nullopt, false};
}

// Takes the ProcessInfo by value and returns the changed copy, so it can be nested inside
// port(...) without a named variable.
ProcessInfo withPath(ProcessInfo info, std::string path)
{
    info.path = std::move(path);
    return info;
}

// The text of a control's tool-tip.
QString toolTipOf(QQuickItem* item)
{
    QObject* tip = item->findChild<QObject*>(QStringLiteral("toolTip"));
    return tip != nullptr ? tip->property("text").toString() : QStringLiteral("<none>");
}

// A missing item counts as not shown, so an EXPECT_FALSE passes whether the item is hidden or not
// created at all.
bool shown(const QuickHarness& harness, const char* objectName)
{
    QQuickItem* item = harness.find(QString::fromLatin1(objectName));
    return item != nullptr && item->isVisible();
}

// "<missing>" is returned for an absent item so comparisons fail plainly instead of dereferencing
// null.
QString text(const QuickHarness& harness, const char* objectName)
{
    QQuickItem* item = harness.find(QString::fromLatin1(objectName));
    return item != nullptr ? item->property("text").toString() : QStringLiteral("<missing>");
}

}  // namespace

// The cases pin substring matching after lower-casing: "nodemon" holds "node", "legit-daemon"
// holds "git", "com.docker.backend" holds "docker", while "sshd" and the empty name hold no
// keyword.
TEST(PortListModel, DeveloperKeywordsAreFoundAnywhereInTheLowerCasedName)
{
    const struct {
        const char* name;
        bool expected;
    } cases[] = {
        {"nodemon", true},     {"Python3", true},  {"JAVA", true},        {"legit-daemon", true},
        {"com.docker.backend", true}, {"MAVEN", true}, {"sshd", false},  {"", false},
        {"Ｎode", false},  // a full-width letter lower-cases to a full-width letter, not to ASCII
        {"İnode", true},   // the dotted capital I lower-cases to two code points; "node" follows
    };
    for (const auto& c : cases) {
        // Labels any failure in this loop with the name under test.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PortListModel::isDeveloperProcess(QString::fromUtf8(c.name)), c.expected);
    }
    // Compares the whole keyword list in order, so adding, removing or reordering a keyword fails
    // here.
    QStringList keywords;
    for (const QStringView keyword : PortListModel::developerProcessKeywords()) {
        keywords.append(keyword.toString());
    }
    EXPECT_EQ(keywords,
              (QStringList{"node", "adb", "python", "java", "docker", "postgres", "mysql", "mongodb", "redis",
                           "nginx", "apache", "npm", "yarn", "git", "gradle", "maven"}));
}

TEST(ProcessRowView, EachKindOfPortShowsItsNameBadgesDetailsActionsAndIcon)
{
    const DesktopFixture desktop;
    // One case per kind of row. The "protected name" pair shows that the protected-name match is
    // case-sensitive, and the "nodemon" case shows that a developer keyword wins over an
    // application folder in the path.
    const struct {
        const char* label;
        Port port;
        QString name;  // the process name, "Unknown", or the container name
        QString imageName;
        bool docker;
        bool system;
        QStringList details;  // pid, user, container ID as far as shown
        QString stopSymbol;   // empty: no stop button
        QString stopToolTip;
        PortListModel::IconRule iconRule;
        QString iconName;  // the name the drawn process icon is chosen from
    } cases[] = {
        {"no process", port(8080), "Unknown", "", false, false, {}, "xmark.circle.fill", "Kill process",
         PortListModel::NoProcessTile, ""},
        {"container", port(5432, process(501, "com.docker.backend", false, container("billing-db", "postgres:16"))),
         "billing-db", "postgres:16", true, false, {"PID 501", "dev", "3f2a9c81d0e4"}, "stop.circle.fill",
         "Stop container", PortListModel::ContainerImageIcon, "postgres:16"},
        {"protected name", port(7000, process(88, "ControlCenter")), "ControlCenter", "", false, true,
         {"PID 88", "dev"}, "", "", PortListModel::ProcessNameIcon, "ControlCenter"},
        {"protected names match exactly", port(7001, process(89, "controlcenter")), "controlcenter", "", false,
         false, {"PID 89", "dev"}, "xmark.circle.fill", "Kill process", PortListModel::ProcessNameIcon,
         "controlcenter"},
        // An executable that no installed application starts has no application icon.
        {"system flag, a bare executable", port(631, withPath(process(90, "cupsd", true), "/usr/sbin/cupsd")),
         "cupsd", "", false, true, {"PID 90", "dev"}, "", "", PortListModel::ProcessNameIcon, "cupsd"},
        {"keyword inside the name, in an application folder",
         port(3000, withPath(process(41, "nodemon"), "/opt/Tools.app/bin/nodemon")), "nodemon", "", false, false,
         {"PID 41", "dev"}, "xmark.circle.fill", "Kill process", PortListModel::DeveloperProcessIcon, "nodemon"},
        {"keyword in capitals", port(8000, withPath(process(42, "Python3"), "/usr/bin/python3")), "Python3", "",
         false, false, {"PID 42", "dev"}, "xmark.circle.fill", "Kill process",
         PortListModel::DeveloperProcessIcon, "Python3"},
        {"application icon", port(9229, withPath(process(43, "toolbox"), desktop.toolboxPath())), "toolbox", "", false,
         false, {"PID 43", "dev"}, "xmark.circle.fill", "Kill process", PortListModel::ApplicationIcon, ""},
        {"plain name without a path", port(8787, process(44, "gunicorn")), "gunicorn", "", false, false, {"PID 44", "dev"},
         "xmark.circle.fill", "Kill process", PortListModel::ProcessNameIcon, "gunicorn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh harness for each case, so no hover, favourite or layout state carries over
        // between cases.
        QuickHarness harness(QSize(520, 70));
        QQuickItem* row = harness.load("ProcessRowView", {{"facts", QuickHarness::rowRoles(c.port)}});
        ASSERT_NE(row, nullptr);

        EXPECT_EQ(text(harness, "portNumber"), QString::number(c.port.number));
        // An empty imageName marks a non-container case: only containers replace processName with
        // the containerName and imageName pair.
        if (c.imageName.isEmpty()) {
            EXPECT_EQ(text(harness, "processName"), c.name);
            EXPECT_FALSE(shown(harness, "containerName"));
        } else {
            EXPECT_FALSE(shown(harness, "processName"));
            EXPECT_EQ(text(harness, "containerName"), c.name);
            EXPECT_EQ(text(harness, "imageName"), c.imageName);
        }
        // Short texts are never cut (layouts give whole pixels, texts measure in fractions).
        for (const char* item : {"processName", "containerName", "imageName", "userDetailText"}) {
            if (shown(harness, item)) {
                // Only visible texts are checked, since a hidden text may still report its own
                // truncation.
                EXPECT_FALSE(harness.find(item)->property("truncated").toBool()) << item;
            }
        }
        EXPECT_EQ(shown(harness, "dockerBadge"), c.docker);
        EXPECT_EQ(shown(harness, "systemBadge"), c.system);

        // The details are collected in their visual order, leaving out hidden ones, so the "no
        // process" case expects an empty list.
        QStringList details;
        for (const char* item : {"pidDetail", "userDetail", "containerDetail"}) {
            if (shown(harness, item)) {
                details.append(text(harness, item));
            }
        }
        EXPECT_EQ(details, c.details);

        // An empty stopSymbol in the table means the stop button must be hidden.
        EXPECT_EQ(shown(harness, "stopButton"), !c.stopSymbol.isEmpty());
        if (!c.stopSymbol.isEmpty()) {
            EXPECT_EQ(harness.find("stopSymbol")->property("name").toString(), c.stopSymbol);
            EXPECT_EQ(toolTipOf(harness.find("stopButton")), c.stopToolTip);
        }
        // The favourite button is expected on every kind of row, including the one with no
        // process.
        EXPECT_TRUE(shown(harness, "favoriteButton"));
        EXPECT_EQ(toolTipOf(harness.find("favoriteButton")), "Toggle favorite");

        // The property comes back as a QVariant holding an int, so the enum is cast to int for the
        // comparison.
        EXPECT_EQ(row->property("iconRule").toInt(), int(c.iconRule));
        QQuickItem* drawn = harness.find("processIconView");
        // A missing processIconView yields an empty string, so an empty iconName passes when the
        // drawn icon is absent.
        EXPECT_EQ(drawn != nullptr ? drawn->property("processName").toString() : QString(), c.iconName);
        EXPECT_EQ(shown(harness, "noProcessTile"), c.iconRule == PortListModel::NoProcessTile);
        EXPECT_EQ(shown(harness, "appIconView"), c.iconRule == PortListModel::ApplicationIcon);
        if (c.iconRule == PortListModel::ApplicationIcon) {
            QQuickItem* appIcon = harness.find("appIconView");
            // With no application icon path, the expected value falls back to "", matching an
            // empty path property.
            EXPECT_EQ(appIcon->property("path").toString().toStdString(),
                      c.port.processInfo->appIconPath().value_or(""));
        }

        // This is checked before any grab, so it tests the height the row sets before it is first
        // drawn.
        if (c.imageName.isEmpty()) {
            EXPECT_EQ(row->height(), 52);  // the minimum height; a container's two name lines need more
        }
        // The height the row gives itself up front is the one its layout needs.
        harness.grab();
        // The grab forces layout to finish. The expected height is the layout's implicit height
        // plus 8 above and below, but never under 52: an implicit 30 gives 52, an implicit 40
        // gives 56.
        EXPECT_EQ(row->height(), std::max(52.0, harness.find("rowLayout")->implicitHeight() + 2 * 8));
    }
}

// Texts that look like markup must be shown as typed, and a long container name must stay on one
// line and be cut.
TEST(ProcessRowView, OutsideTextsShowAsTypedAndLongNamesStayOnOneLine)
{
    QuickHarness harness(QSize(520, 70));
    // 200 'w' characters, a wide glyph, so the name surely overflows a 520-wide row.
    const std::string longName(200, 'w');
    ProcessInfo info = process(7, "<b>x</b>", false, container(longName, "<i>img</i>"));
    info.user = "<u>me</u>";
    ASSERT_NE(harness.load("ProcessRowView", {{"facts", QuickHarness::rowRoles(port(1234, info))}}), nullptr);

    // Markup would be taken out of the laid-out text: each text is exactly as wide as the
    // characters typed.
    const struct {
        const char* item;
        const char* typed;
    } texts[] = {{"imageName", "<i>img</i>"}, {"userDetailText", "<u>me</u>"}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.item);
        QQuickItem* item = harness.find(t.item);
        ASSERT_NE(item, nullptr);
        // The width is measured with the item's own font. If the tags were taken as rich text they
        // would disappear and the width would shrink well below the advance of the typed
        // characters.
        const QFontMetricsF metrics(item->property("font").value<QFont>());
        EXPECT_NEAR(item->implicitWidth(), metrics.horizontalAdvance(QString::fromUtf8(t.typed)), 1.0);
    }

    QQuickItem* name = harness.find("containerName");
    EXPECT_TRUE(name->property("truncated").toBool());
    EXPECT_EQ(name->property("lineCount").toInt(), 1);
    // The cut name must end at or before the left edge of the docker badge, so the badge is never
    // covered.
    EXPECT_LE(name->mapToScene(QPointF(name->width(), 0)).x(), harness.find("dockerBadge")->mapToScene({0, 0}).x());

    // Where room runs out the user name is cut, the PID never.
    QuickHarness narrow(QSize(360, 70));
    // 2147483647 is the largest 32-bit signed value, which gives the longest PID text the row can
    // be asked to show.
    ProcessInfo plain = process(2147483647, "<b>x</b>");
    plain.user = std::string(60, 'u');
    ASSERT_NE(narrow.load("ProcessRowView", {{"facts", QuickHarness::rowRoles(port(1, plain))}}), nullptr);
    QQuickItem* processName = narrow.find("processName");
    EXPECT_NEAR(processName->implicitWidth(),
                QFontMetricsF(processName->property("font").value<QFont>()).horizontalAdvance("<b>x</b>"), 1.0);
    EXPECT_TRUE(narrow.find("userDetailText")->property("truncated").toBool());
    QQuickItem* pid = narrow.find("pidDetailText");
    EXPECT_EQ(pid->property("text").toString(), "PID 2147483647");
    EXPECT_FALSE(pid->property("truncated").toBool());
    // The PID keeps at least its full text width, while the user name before it is the text that
    // gets cut.
    EXPECT_GE(pid->width(), pid->implicitWidth());
}

// Two favourite clicks and one stop click must change the favourite state and the star, and must
// log exactly six events in order, for a process, a container and a row with no process.
TEST(ProcessRowView, StarTwiceThenStopLogTheirEventsInOrder)
{
    const struct {
        const char* label;
        Port port;
        QString stopButton;
        QString process;
    } cases[] = {
        {"process", port(3000, process(41, "node")), "kill_process", "node"},
        {"container", port(5432, process(501, "com.docker.backend", false, container("db", "postgres:16"))),
         "stop_container", "com.docker.backend"},
        {"no process", port(8080), "kill_process", "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QuickHarness harness(QSize(520, 70));
        QQuickItem* row = harness.load("ProcessRowView", {{"facts", QuickHarness::rowRoles(c.port)}});
        ASSERT_NE(row, nullptr);
        // Counts killRequested emissions, so the test sees whether the row emits the request
        // without anything being stopped.
        QSignalSpy kills(row, SIGNAL(killRequested()));
        // Clears the events recorded while loading, so only the clicks below are compared.
        harness.analytics().clear();
        const qint64 number = c.port.number;

        harness.click(harness.find("favoriteButton"));
        EXPECT_TRUE(harness.appState().isFavorite(number));
        EXPECT_EQ(harness.find("favoriteSymbol")->property("name").toString(), "star.fill");
        harness.click(harness.find("favoriteButton"));
        EXPECT_FALSE(harness.appState().isFavorite(number));
        EXPECT_EQ(harness.find("favoriteSymbol")->property("name").toString(), "star");
        // Toggling the favourite must not emit a kill request.
        EXPECT_EQ(kills.count(), 0);

        harness.click(harness.find("stopButton"));
        EXPECT_EQ(kills.count(), 1);

        const QString page = "process_list_view";
        // Each favourite toggle logs a click and then a feature_used event, and the stop logs a
        // click and then port_kill_attempted. The container case reports the process name and not
        // the container name, and the row with no process reports "unknown" in lower case although
        // it shows "Unknown".
        EXPECT_EQ(harness.analytics().eventsWithoutTimestamps(),
                  (std::vector<RecordedEvent>{
                      {"click", QVariantMap{{"button_name", "toggle_favorite"}, {"page_name", page},
                                            {"port", number}, {"is_favorite", true}}},
                      {"feature_used", QVariantMap{{"feature_name", "toggle_favorite"}, {"port", number}}},
                      {"click", QVariantMap{{"button_name", "toggle_favorite"}, {"page_name", page},
                                            {"port", number}, {"is_favorite", false}}},
                      {"feature_used", QVariantMap{{"feature_name", "toggle_favorite"}, {"port", number}}},
                      {"click", QVariantMap{{"button_name", c.stopButton}, {"page_name", page}, {"port", number},
                                            {"process", c.process}}},
                      {"port_kill_attempted",
                       QVariantMap{{"port", number}, {"process_name", c.process}, {"success", true}}},
                  }));
    }
}

// At rest the actions are dimmed to 0.3 and the stop circle to 0.1. Hovering raises them, and a
// selected row shows its selection background in place of the hover background.
TEST(ProcessRowView, HoverBringsUpTheActionsAndSelectionWinsOverHover)
{
    QuickHarness harness(QSize(520, 70));
    QQuickItem* row = harness.load("ProcessRowView", {{"facts", QuickHarness::rowRoles(port(3000, process(41, "node")))}});
    ASSERT_NE(row, nullptr);
    const auto opacity = [&](const char* name) { return harness.find(name)->opacity(); };
    const auto settles = [&](const char* name, double value) {
        // The opacities animate, so waitFor polls until the value is within 1e-6 of the target.
        return QuickHarness::waitFor([&] { return std::abs(opacity(name) - value) < 1e-6; });
    };
    // Moving the pointer away first gives a known unhovered start wherever the pointer was. The
    // values are then checked at once, with no waiting.
    harness.hoverAway();
    EXPECT_DOUBLE_EQ(opacity("actions"), 0.3);
    EXPECT_DOUBLE_EQ(opacity("stopCircle"), 0.1);
    EXPECT_DOUBLE_EQ(opacity("hoverBackground"), 0.0);

    harness.hover(row);
    EXPECT_TRUE(settles("actions", 1.0)) << "actions";
    EXPECT_TRUE(settles("stopCircle", 0.15)) << "stopCircle";
    EXPECT_TRUE(settles("hoverBackground", 1.0)) << "hoverBackground";
    // The hover background is expected to take the light palette's Base colour.
    EXPECT_EQ(harness.find("hoverBackground")->property("color").value<QColor>(),
              QColor(lightPalette().color(QPalette::Base)));

    // Selection is set through the property, not by clicking.
    row->setProperty("isSelected", true);
    EXPECT_TRUE(settles("selectionBackground", 1.0)) << "selectionBackground";
    EXPECT_TRUE(settles("hoverBackground", 0.0)) << "hoverBackground";

    harness.hoverAway();
    EXPECT_TRUE(settles("actions", 0.3)) << "actions";
    EXPECT_TRUE(settles("stopCircle", 0.1)) << "stopCircle";
    // Leaving the row dims the actions again but does not clear the selection background.
    EXPECT_DOUBLE_EQ(opacity("selectionBackground"), 1.0);
}

TEST(ProcessRowView, AnApplicationShowsTheIconOfItsDesktopEntry)
{
    const DesktopFixture desktop;
    QuickHarness harness(QSize(520, 70));
    ASSERT_NE(harness.load("ProcessRowView",
                           {{"facts", QuickHarness::rowRoles(port(9229, withPath(process(43, "toolbox"), desktop.toolboxPath())))}}),
              nullptr);
    QQuickItem* icon = harness.find("appIconView");
    ASSERT_NE(icon, nullptr);
    // The application icon is drawn 32 pixels wide.
    EXPECT_EQ(icon->width(), 32);
    const QImage image = harness.grab();
    // (16, 16) is the middle of the 32-pixel icon, mapped to window coordinates to sample the
    // grabbed image.
    const QPoint centre = icon->mapToScene(QPointF(16, 16)).toPoint();
    EXPECT_EQ(image.pixelColor(centre), DesktopFixture::iconColour);
    // Rounded corners: the very corner is the row's background, not the icon.
    EXPECT_NE(image.pixelColor(icon->mapToScene(QPointF(0, 0)).toPoint()), DesktopFixture::iconColour);
}

TEST(ProcessRowView, CopyMenusPutExactlyTheDigitsOnTheClipboard)
{
    QuickHarness harness(QSize(520, 160));
    QQuickItem* row = harness.load("ProcessRowView", {{"facts", QuickHarness::rowRoles(port(3000, process(41, "node")))}});
    ASSERT_NE(row, nullptr);
    // Puts HTML on the clipboard first, so a copy that left that format behind would show up in
    // the formats check. setMimeData hands the object to the clipboard.
    auto* previous = new QMimeData;
    previous->setHtml(QStringLiteral("<b>earlier</b>"));
    QGuiApplication::clipboard()->setMimeData(previous);
    harness.analytics().clear();

    harness.rightClick(harness.find("portColumn"));
    QQuickItem* copyPort = harness.find("copyPortNumberItem");
    ASSERT_NE(copyPort, nullptr);
    EXPECT_EQ(copyPort->property("text").toString(), "Copy Port Number");
    harness.click(copyPort);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    // Exactly one format proves the earlier HTML was replaced and that only plain text was set.
    EXPECT_EQ(copied->formats(), QStringList{"text/plain"});
    EXPECT_EQ(copied->text(), "3000");

    harness.rightClick(harness.find("pidDetail"));
    QQuickItem* copyPID = harness.find("copyPIDItem");
    ASSERT_NE(copyPID, nullptr);
    EXPECT_EQ(copyPID->property("text").toString(), "Copy PID");
    harness.click(copyPID);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "41");

    // Copying the PID logs only a click with a "pid" key, while copying the port also logs
    // feature_used.
    const QString page = "process_list_view";
    EXPECT_EQ(harness.analytics().eventsWithoutTimestamps(),
              (std::vector<RecordedEvent>{
                  {"click", QVariantMap{{"button_name", "copy_port"}, {"page_name", page}, {"port", qint64(3000)}}},
                  {"feature_used", QVariantMap{{"feature_name", "copy_port"}, {"port", qint64(3000)}}},
                  {"click", QVariantMap{{"button_name", "copy_pid"}, {"page_name", page}, {"pid", qint64(41)}}},
              }));
}

// Every port number fits the 65-wide column, centred on it and on the same line as the others.
TEST(ProcessRowView, EveryPortNumberFitsItsColumnCentredOnOneLine)
{
    // Holds the vertical centre from the first number; every later number must match it exactly.
    std::optional<qreal> middleLine;
    // The numbers run from one digit to five, up to the largest port, 65535.
    for (std::int64_t number : {1, 80, 8080, 20005, 44444, 65535}) {
        SCOPED_TRACE(number);
        QuickHarness harness(QSize(520, 70));
        ASSERT_NE(harness.load("ProcessRowView", {{"facts", QuickHarness::rowRoles(port(number, process(41, "node")))}}), nullptr);
        // Grabbing completes layout so the widths and positions below are final.
        harness.grab();
        QQuickItem* text = harness.find("portNumber");
        QQuickItem* column = harness.find("portColumn");
        const QRectF columnArea = column->mapRectToScene(QRectF(0, 0, column->width(), column->height()));
        const qreal contentWidth = text->property("contentWidth").toReal();
        const QPointF textCentre = text->mapToScene(QPointF(text->width() / 2, text->height() / 2));
        EXPECT_EQ(columnArea.width(), 65);
        EXPECT_LE(contentWidth, 65);
        // Half a pixel of tolerance allows for whole-pixel layout of fractional text widths.
        EXPECT_NEAR(textCentre.x(), columnArea.center().x(), 0.5);
        if (number < 10000) {
            // Only numbers of up to four digits are held to pixel size 20; five-digit numbers are
            // checked just to fit the 65-wide column.
            EXPECT_EQ(text->property("fontInfo").value<QJSValue>().property("pixelSize").toInt(), 20);
        }
        if (!middleLine) {
            middleLine = textCentre.y();
        }
        EXPECT_EQ(textCentre.y(), *middleLine);
    }
}

// A row's tool-tips are drawn in the panel's colours and open beside the row's buttons, over
// none of them.
TEST(ProcessRowView, ToolTipsTakeThePanelsColoursAndCoverNoButton)
{
    // Runs once with the light theme and once with the dark one.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QuickHarness harness(QSize(520, 70));
        harness.setDark(dark);
        ASSERT_NE(harness.load("ProcessRowView", {{"facts", QuickHarness::rowRoles(port(3000, process(41, "node")))}}), nullptr);
        for (const char* button : {"favoriteButton", "stopButton"}) {
            SCOPED_TRACE(button);
            QQuickItem* control = harness.find(QString::fromLatin1(button));
            QObject* tip = control->findChild<QObject*>(QStringLiteral("toolTip"));
            ASSERT_NE(tip, nullptr);
            harness.hover(control);
            // The tool-tip opens after hovering, so the test waits for its opened property.
            ASSERT_TRUE(QuickHarness::waitFor([&] { return tip->property("opened").toBool(); }));
            auto* background = tip->property("background").value<QQuickItem*>();
            const QRectF area = background->mapRectToScene(QRectF(0, 0, background->width(), background->height()));
            for (const char* other : {"favoriteButton", "stopButton"}) {
                QQuickItem* item = harness.find(QString::fromLatin1(other));
                // The tool-tip's drawn background must not overlap either button, including the
                // one it belongs to.
                EXPECT_FALSE(area.intersects(item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))))
                    << other;
            }
            // The tool-tip must not open past the window's left edge.
            EXPECT_GE(area.left(), 0);
            const QImage picture = harness.grab();
            // Samples a pixel 3 in from the left edge at mid-height, checking the drawn colour and
            // not only the property.
            EXPECT_EQ(picture.pixelColor(QPointF(area.left() + 3, area.center().y()).toPoint()),
                      background->property("color").value<QColor>());
            // The tool-tip must use the same colour as the row's hover background in both themes.
            EXPECT_EQ(background->property("color").value<QColor>(),
                      harness.find("hoverBackground")->property("color").value<QColor>());
            // Saves each picture under a name made of the button and the theme.
            QuickHarness::save(picture, QStringLiteral("row-tooltip-%1-%2").arg(button, dark ? "dark" : "light"));
            harness.hoverAway();
            // Waits until the tip is hidden, so it cannot overlap or colour the next button's
            // check.
            ASSERT_TRUE(QuickHarness::waitFor([&] { return !tip->property("visible").toBool(); }));
        }
    }
}
