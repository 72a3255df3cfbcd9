// The real program on a private X server with a small tray host, driven as a person would: click
// the tray icon, see the panel with this machine's listening ports, click elsewhere. Everything it
// starts (Xvfb, trayer, tidewell) it ends by PID; the program runs with a home and XDG folders of
// its own.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iterator>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/ProgramHarness.h"
#include "support/QmlWarnings.h"
#include "support/TestSupport.h"

namespace tidewell {
namespace {

using test::kTimeoutMs;
using test::OwnProcess;
using test::panelSize;
using test::quitButton;
using test::ScreenWindow;

// Places in the panel from its top-left corner.
constexpr QPoint searchField{140, 70};
constexpr QPoint settingsButton{469, 23};
// The first row of the list: its port number and its stop button.
constexpr QPoint firstPort{47, 175};
constexpr QPoint firstStopButton{496, 181};
// The count of listed ports at the right end of the filter bar.
constexpr QRect portCount{420, 98, 96, 28};

// Where a point of the panel lies on the screen.
QPoint inPanel(const QRect& panel, QPoint at)
{
    return panel.topLeft() + at;
}

// The tray icon is the program's one small window.
bool isIconSized(const QRect& window)
{
    return window.width() <= 64 && window.height() <= 64;
}

QString screenshotPath(const QString& name)
{
    const QString folder = QStringLiteral(TIDEWELL_TEST_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder + '/' + name + QStringLiteral(".png");
}

class ProgramEndToEnd : public test::ProgramTest {
protected:
    void SetUp() override
    {
        startDisplay({"Xvfb", "trayer", "xdotool"});
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        trayer_ = std::make_unique<OwnProcess>(
            QStandardPaths::findExecutable(QStringLiteral("trayer")),
            QStringList{"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                        "--transparent", "false", "--SetDockType", "true"},
            x11_);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !xdotool({"search", "--class", "trayer"}).isEmpty(); }, kTimeoutMs))
            << "trayer did not start";
    }

    // A folder with a stand-in `lsof` that always lists the same listeners, each given as "<name>
    // <port>" and owned by this test's own process, so that nothing else on the machine changes
    // the list. For startProgram().
    QString fixedListeners(const QStringList& listeners) const
    {
        const QString bin = homeFile(QStringLiteral("fake-bin"));
        const std::string pid = std::to_string(QCoreApplication::applicationPid());
        std::string listing = "COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n";
        for (const QString& listener : listeners) {
            const QStringList parts = listener.split(u' ');
            listing += parts[0].toStdString() + " " + pid + " dev 22u IPv4 0x1 0t0 TCP 127.0.0.1:" +
                       parts[1].toStdString() + " (LISTEN)\n";
        }
        test::writeFile((bin + QStringLiteral("/listing.txt")).toStdString(), listing);
        test::writeExecutable((bin + QStringLiteral("/lsof")).toStdString(),
                              "#!/bin/sh\nexec cat '" + (bin + "/listing.txt").toStdString() + "'\n");
        return bin;
    }

    // The program, with its output in the home folder.
    void startProgram(const QString& fakeTools = {})
    {
        QProcessEnvironment environment = programEnvironment(fakeTools);
        if (!scaleFactor_.isEmpty()) {
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor_);
        }
        program_ = launchProgram(QStringLiteral("program"), environment);
    }

    // Starts the program and waits for its tray icon.
    QRect startProgramWithIcon(const QString& fakeTools = {})
    {
        startProgram(fakeTools);
        EXPECT_TRUE(panelIsSetUp(QStringLiteral("program")));
        std::optional<QRect> icon;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (icon = trayIcon()).has_value(); }, kTimeoutMs)) << "no tray icon";
        return icon.value_or(QRect());
    }

    // Clicks the tray icon and waits for the panel and the end of its scan.
    QRect openPanel(const QRect& icon)
    {
        const int scans = eventCount("port_scan_completed");
        clickAt(icon.center());
        std::optional<QRect> panel;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (panel = windowOfSize(panelSize)).has_value(); }, kTimeoutMs))
            << "the panel did not open";
        EXPECT_TRUE(QTest::qWaitFor([&] { return eventCount("port_scan_completed") > scans; }, kTimeoutMs));
        return panel.value_or(QRect());
    }

    // The button names of the "click" events so far, in order.
    QStringList clicks() const
    {
        QStringList names;
        for (const QJsonObject& event : usageEvents()) {
            if (event.value("event").toString() == QStringLiteral("click")) {
                names.append(event.value("parameters").toObject().value("button_name").toString());
            }
        }
        return names;
    }

    // The "search" feature events so far: query length and result count of each.
    std::vector<std::pair<int, int>> searches() const
    {
        std::vector<std::pair<int, int>> found;
        for (const QJsonObject& event : usageEvents()) {
            const QJsonObject parameters = event.value("parameters").toObject();
            if (event.value("event").toString() == QStringLiteral("feature_used") &&
                parameters.value("feature_name").toString() == QStringLiteral("search")) {
                found.emplace_back(parameters.value("query_length").toInt(), parameters.value("results_count").toInt());
            }
        }
        return found;
    }

    // Waits until the last "search" event is a query of `length` characters with one result.
    bool awaitSearchWithOneResult(qsizetype length) const
    {
        return QTest::qWaitFor(
            [&] {
                const auto found = searches();
                return !found.empty() && found.back() == std::make_pair(int(length), 1);
            },
            kTimeoutMs);
    }

    void key(const QString& name) const { xdotool({"key", name}); }
    void moveTo(QPoint point) const { xdotool({"mousemove", QString::number(point.x()), QString::number(point.y())}); }
    void type(const QString& text) const { xdotool({"type", "--delay", "60", text}); }

    QString programOutput() const { return output(QStringLiteral("program")); }
    QString programErrors() const { return errors(QStringLiteral("program")); }

    // The usage events that the program has written to its local log, in order.
    std::vector<QJsonObject> usageEvents() const
    {
        std::vector<QJsonObject> events;
        QFile log(homeFile("state/Tidewell/analytics.jsonl"));
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : log.readAll().split('\n')) {
                const QJsonDocument document = QJsonDocument::fromJson(line);
                if (document.isObject()) {
                    events.push_back(document.object());
                }
            }
        }
        return events;
    }

    int eventCount(const QString& name) const
    {
        int count = 0;
        for (const QJsonObject& event : usageEvents()) {
            count += event.value("event").toString() == name ? 1 : 0;
        }
        return count;
    }

    // The tray's window on the screen, once trayer shows one.
    std::optional<QRect> trayWindow() const
    {
        return windowGeometry(xdotool({"search", "--onlyvisible", "--class", "trayer"}).section('\n', 0, 0));
    }

    // The tray icon: the program's one small window.
    std::optional<QRect> trayIcon() const
    {
        for (const ScreenWindow& window : programWindows()) {
            if (isIconSized(window.geometry)) {
                return window.geometry;
            }
        }
        return std::nullopt;
    }

    void clickAt(QPoint point, int button = 1) const
    {
        xdotool({"mousemove", QString::number(point.x()), QString::number(point.y()), "click", QString::number(button)});
    }

    // The whole screen as the X server holds it.
    QImage screenshot() const
    {
        QImage image;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, ~0u),
            nullptr);
        if (reply != nullptr && reply->depth == 24) {
            image = QImage(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels,
                           QImage::Format_RGB32)
                        .copy();
        }
        std::free(reply);
        return image;
    }

    // A screenshot once two taken a moment apart agree, so that the panel has drawn its frame.
    QImage settledScreenshot() const
    {
        QImage previous = screenshot();
        for (int attempt = 0; attempt < 50; ++attempt) {
            QTest::qWait(100);
            QImage current = screenshot();
            if (current == previous) {
                return current;
            }
            previous = current;
        }
        return previous;
    }

    void TearDown() override
    {
        program_.reset();
        // Whatever the test did, the program wrote no QML or JavaScript warning.
        const QStringList warnings = test::qmlWarningLines(programErrors());
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
        trayer_.reset();
        ProgramTest::TearDown();
    }

    std::unique_ptr<OwnProcess> trayer_;
    std::unique_ptr<OwnProcess> program_;
    // Qt's scale factor for the program, none unless set.
    QString scaleFactor_;
};

TEST_F(ProgramEndToEnd, TrayClickShowsThisMachinesListenerAndAClickOutsideClosesThePanel)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const QString portText = QString::number(listener.serverPort());

    startProgram();
    ASSERT_TRUE(panelIsSetUp(QStringLiteral("program")));
    EXPECT_TRUE(programOutput().contains("Tidewell: Status button available: true\n"));
    EXPECT_FALSE(programErrors().contains("could not be made")) << programErrors().toStdString();

    std::optional<QRect> icon;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (icon = trayIcon()).has_value(); }, kTimeoutMs)) << "no tray icon";
    EXPECT_LT(icon->top(), 24) << "the icon sits in the tray at the top of the screen";

    clickAt(icon->center());
    std::optional<QRect> panel;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (panel = windowOfSize(panelSize)).has_value(); }, kTimeoutMs))
        << "the panel did not open";
    EXPECT_GT(panel->top(), icon->bottom()) << "the panel opens below the icon";
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(*panel));

    // The scan found the listener: the scanner's own line about the port, and the scan's event
    // after the panel's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventCount("port_scan_completed") >= 1; }, kTimeoutMs));
    EXPECT_TRUE(programOutput().contains(QStringLiteral(" on port ") + portText + '\n'))
        << programOutput().toStdString();
    const std::vector<QJsonObject> events = usageEvents();
    QStringList names;
    for (const QJsonObject& event : events) {
        names.append(event.value("event").toString());
    }
    const qsizetype opened = names.indexOf("popover_opened");
    const qsizetype scanned = names.indexOf("port_scan_completed");
    ASSERT_GE(opened, 0);
    EXPECT_GT(scanned, opened);
    // Page views only for what came on screen, after the open that brought it there: the scan's
    // loading view first, never the empty list of a panel that had not scanned yet.
    QStringList pages;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i] == QStringLiteral("page_view")) {
            EXPECT_GT(i, opened);
            pages.append(events[std::size_t(i)].value("parameters").toObject().value("page_name").toString());
        }
    }
    EXPECT_FALSE(pages.contains(QStringLiteral("empty_state_view"))) << pages.join(' ').toStdString();
    EXPECT_TRUE(pages.contains(QStringLiteral("loading_view"))) << pages.join(' ').toStdString();
    EXPECT_GE(events[std::size_t(scanned)].value("parameters").toObject().value("ports_found").toInt(), 1);

    const QImage picture = settledScreenshot();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(screenshotPath(QStringLiteral("program-panel-open"))));

    clickAt(QPoint(120, 700));
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventCount("popover_closed") == 1; }, kTimeoutMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windowOfSize(panelSize).has_value(); }, kTimeoutMs));
    EXPECT_EQ(eventCount("popover_closed"), 1);
    EXPECT_TRUE(program_->isRunning());
}

// A tray that runs down the left edge from the top, which the desktop does not keep windows off:
// the panel opens to the right of the whole tray strip, not below the icon over the strip.
TEST_F(ProgramEndToEnd, BesideAVerticalTrayOnTheLeftEdgeThePanelOpensOnTheTraysFarSide)
{
    trayer_.reset();
    trayer_ = std::make_unique<OwnProcess>(
        QStandardPaths::findExecutable(QStringLiteral("trayer")),
        QStringList{"--edge", "left", "--align", "top", "--widthtype", "pixel", "--width", "200", "--height", "28",
                    "--transparent", "false", "--SetDockType", "true", "--SetPartialStrut", "false"},
        x11_);
    std::optional<QRect> tray;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tray = trayWindow();
            return tray.has_value() && tray->height() > tray->width();
        },
        kTimeoutMs))
        << "trayer did not start down the left edge";

    const QRect icon = startProgramWithIcon();
    ASSERT_TRUE(icon.isValid());
    ASSERT_TRUE(tray->contains(icon.center()));
    const QRect panel = openPanel(icon);
    ASSERT_TRUE(panel.isValid());
    EXPECT_FALSE(panel.intersects(*tray)) << "panel " << panel.x() << "," << panel.y() << " tray " << tray->width()
                                          << "x" << tray->height();
    EXPECT_GT(panel.left(), tray->right());
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(panel));
    const QImage picture = settledScreenshot();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(screenshotPath(QStringLiteral("program-panel-beside-a-vertical-tray"))));
}

// Qt scales the application, not the tray: at a scale factor of 2 the icon takes the same slot
// of the 24-pixel tray as at 1, centred, and is drawn there pixel for pixel the same.
TEST_F(ProgramEndToEnd, AtAScaleFactorOfTwoTheTrayIconFillsTheSameSlotAsAtOne)
{
    std::map<QString, QImage> seen;
    for (const QString& scale : {QStringLiteral("1"), QStringLiteral("2")}) {
        SCOPED_TRACE("QT_SCALE_FACTOR=" + scale.toStdString());
        scaleFactor_ = scale;
        const QRect icon = startProgramWithIcon();
        ASSERT_TRUE(icon.isValid());
        std::optional<QRect> tray;
        // The tray takes its width from its icons: it is settled once it holds the icon.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (tray = trayWindow()) && tray->contains(trayIcon().value_or(QRect())); },
                                    kTimeoutMs));
        const QRect slot = trayIcon().value_or(QRect());
        EXPECT_EQ(slot.size(), QSize(22, 22)) << "icon " << slot.width() << "x" << slot.height();
        EXPECT_EQ(slot.center(), tray->center()) << "tray " << tray->width() << "x" << tray->height();
        seen[scale] = settledScreenshot().copy(*tray);
        EXPECT_TRUE(seen[scale].save(screenshotPath(QStringLiteral("program-tray-at-scale-") + scale)));
        const QStringList warnings = test::qmlWarningLines(programErrors());
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
        program_.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !trayIcon().has_value(); }, kTimeoutMs));
    }
    EXPECT_TRUE(seen[QStringLiteral("1")] == seen[QStringLiteral("2")]) << "see program-tray-at-scale-1.png and -2.png";
}

TEST_F(ProgramEndToEnd, QuitEndsTheProgramAndItsHungCommandAtOnce)
{
    // An `lsof` that never answers, which notes its process group first.
    const QString bin = homeFile(QStringLiteral("fake-bin"));
    const QString groupFile = homeFile(QStringLiteral("lsof-group"));
    test::writeExecutable((bin + QStringLiteral("/lsof")).toStdString(),
                          "#!/bin/sh\nps -o pgid= -p $$ > '" + groupFile.toStdString() + "'\nexec sleep 1000\n");
    const QRect icon = startProgramWithIcon(bin);
    ASSERT_TRUE(icon.isValid());
    // The panel opens, but its scan never ends.
    clickAt(icon.center());
    std::optional<QRect> panel;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (panel = windowOfSize(panelSize)).has_value(); }, kTimeoutMs))
        << "the panel did not open";
    int group = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (group = QString::fromStdString(test::readFile(groupFile.toStdString())).trimmed().toInt()) > 0; },
        kTimeoutMs))
        << "the scan did not start its lsof";

    // The header's quit button, at the panel's top right.
    clickAt(inPanel(*panel, quitButton));
    // Well before the command's own time limit (60 s) would end it.
    EXPECT_TRUE(program_->endsWell(kTimeoutMs)) << programOutput().toStdString() << programErrors().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !test::processGroupRuns(group); }, kTimeoutMs))
        << "the hung lsof outlived the program";
}

// Typing a search at a person's pace and faster than the list's transitions, then erasing
// it, leaves the list exactly as it was. The scan lists five fixed listeners (a stand-in `lsof`
// naming this test's own process), so that nothing else on the machine changes the list.
TEST_F(ProgramEndToEnd, ASearchTypedAndErasedLeavesTheListAsItWas)
{
    const QRect icon = startProgramWithIcon(fixedListeners({"node 3000", "vite 5173", "gunicorn 8000", "java 8080",
                                                            "postgres 5432"}));
    ASSERT_TRUE(icon.isValid());
    const QRect panel = openPanel(icon);
    ASSERT_TRUE(panel.isValid());

    // The list: below the filter bar, above the footer.
    const QRect list(0, 122, 520, 406);
    const QImage before = settledScreenshot().copy(list.translated(panel.topLeft()));
    EXPECT_TRUE(before.save(screenshotPath(QStringLiteral("program-search-before"))));
    clickAt(inPanel(panel, searchField));
    for (const char* delay : {"60", "15"}) {
        xdotool({"type", "--delay", delay, "java"});
        xdotool({"key", "--delay", delay, "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
    }
    type("postgres");
    QImage during = settledScreenshot().copy(list.translated(panel.topLeft()));
    EXPECT_TRUE(during.save(screenshotPath(QStringLiteral("program-search-typed"))));
    EXPECT_NE(during, before);
    xdotool({"key", "--delay", "15", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
             "BackSpace", "BackSpace"});
    // Out of the list, so that no row is hovered.
    moveTo(inPanel(panel, {260, 20}));
    QImage after;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (after = settledScreenshot().copy(list.translated(panel.topLeft()))) == before; }, kTimeoutMs));
    EXPECT_TRUE(after.save(screenshotPath(QStringLiteral("program-search-cleared"))));
}

struct Desktop {
    const char* name;
    bool windowManager;  // openbox runs
    bool showDockIcon;   // the stored setting
};

void PrintTo(const Desktop& desktop, std::ostream* out)
{
    *out << desktop.name;
}

// The program on a desktop a person may have: with or without a window manager, with either
// setting of "Show Dock icon". Keyboard and mouse as a person uses them, through the X server.
class ProgramOnADesktop : public ProgramEndToEnd, public ::testing::WithParamInterface<Desktop> {
protected:
    void SetUp() override
    {
        ProgramEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (GetParam().windowManager) {
            const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
            ASSERT_FALSE(openbox.isEmpty()) << "openbox is missing: scripts/setup installs it";
            windowManager_ = std::make_unique<OwnProcess>(openbox, QStringList{}, x11_);
            // A window manager announces itself on the root window once it runs.
            ASSERT_TRUE(QTest::qWaitFor(
                [this] {
                    QProcess xprop;
                    xprop.setProcessEnvironment(x11_);
                    xprop.start(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
                    xprop.waitForFinished(kTimeoutMs);
                    return xprop.readAllStandardOutput().contains("window id");
                },
                kTimeoutMs))
                << "openbox did not start";
        }
        QDir().mkpath(homeFile("config/Tidewell"));
        QFile settings(homeFile("config/Tidewell/Tidewell.json"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(GetParam().showDockIcon ? R"({"showDockIcon": true})" : R"({"showDockIcon": false})");
    }

    void TearDown() override
    {
        program_.reset();
        windowManager_.reset();
        ProgramEndToEnd::TearDown();
    }

    QImage panelPart(const QRect& panel, const QRect& part) const
    {
        return settledScreenshot().copy(part.translated(panel.topLeft()));
    }

    // Waits until the list part of the panel is drawn differently from `before` (a sheet, alert
    // or menu has opened over it), or the same again (it has gone).
    // On a time-out both pictures are saved, to show what differs.
    bool waitForList(const QRect& panel, const QImage& before, bool same) const
    {
        if (QTest::qWaitFor([&] { return (panelPart(panel, listPart) == before) == same; }, kTimeoutMs)) {
            return true;
        }
        const QString name = QStringLiteral("program-") + QString::fromLatin1(GetParam().name);
        before.save(screenshotPath(name + "-list-before"));
        settledScreenshot().copy(panel).save(screenshotPath(name + "-list-now"));
        return false;
    }
    static constexpr QRect listPart{0, 160, 520, 370};

    std::unique_ptr<OwnProcess> windowManager_;
};

TEST_P(ProgramOnADesktop, TheKeyboardReachesThePanelAndEveryOutsideClickOrEscapeClosesIt)
{
    QTcpServer first;
    QTcpServer second;
    ASSERT_TRUE(first.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(second.listen(QHostAddress::LocalHost, 0));
    const QString firstPortText = QString::number(first.serverPort());
    const QString secondPortText = QString::number(second.serverPort());
    const QString shot = QStringLiteral("program-") + QString::fromLatin1(GetParam().name);

    const QRect icon = startProgramWithIcon();
    ASSERT_TRUE(icon.isValid());
    QRect panel = openPanel(icon);
    ASSERT_TRUE(panel.isValid());
    const QImage allPorts = panelPart(panel, portCount);

    // A search typed on the keyboard: the field filters as the keys arrive.
    clickAt(inPanel(panel, searchField));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("search_field_focus"); }, kTimeoutMs));
    type(firstPortText);
    ASSERT_TRUE(awaitSearchWithOneResult(firstPortText.size()))
        << "the typed search did not reach the panel";
    const QImage onePort = panelPart(panel, portCount);
    EXPECT_NE(onePort, allPorts) << "the count follows the search";
    EXPECT_TRUE(settledScreenshot().copy(panel).save(screenshotPath(shot + "-search")));

    // Escape empties the search first; the panel stays open. The other listener alone shows the
    // same count as the first.
    key("Escape");
    QTest::qWait(0);
    type(secondPortText);
    ASSERT_TRUE(awaitSearchWithOneResult(secondPortText.size()))
        << "Escape did not empty the search, or the keys went elsewhere";
    EXPECT_EQ(panelPart(panel, portCount), onePort);
    EXPECT_EQ(eventCount("popover_closed"), 0);

    // The settings sheet opens every time and Escape closes it; the panel stays open.
    const QImage list = panelPart(panel, listPart);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        clickAt(inPanel(panel, settingsButton));
        ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().count("settings") == round; }, kTimeoutMs));
        ASSERT_TRUE(waitForList(panel, list, false));
        if (round == 1) {
            EXPECT_TRUE(settledScreenshot().copy(panel).save(screenshotPath(shot + "-settings")));
        }
        key("Escape");
        ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().count("cancel") == round; }, kTimeoutMs))
            << "Escape did not close the settings sheet";
        ASSERT_TRUE(waitForList(panel, list, true));
    }
    EXPECT_EQ(eventCount("popover_closed"), 0);

    // The search shows the second listener alone, in the first row. With its context menu open,
    // a click outside closes the panel once.
    clickAt(inPanel(panel, firstPort), 3);
    ASSERT_TRUE(waitForList(panel, list, false));
    EXPECT_TRUE(settledScreenshot().copy(panel).save(screenshotPath(shot + "-menu")));
    clickAt(QPoint(120, 700));
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventCount("popover_closed") == 1; }, kTimeoutMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windowOfSize(panelSize).has_value(); }, kTimeoutMs));

    // With the kill alert open, the same; the alert is closed without an answer.
    panel = openPanel(icon);
    clickAt(inPanel(panel, firstStopButton));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("kill_process"); }, kTimeoutMs));
    ASSERT_TRUE(waitForList(panel, list, false));
    EXPECT_TRUE(settledScreenshot().copy(panel).save(screenshotPath(shot + "-alert")));
    clickAt(QPoint(120, 700));
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventCount("popover_closed") == 2; }, kTimeoutMs));
    EXPECT_FALSE(clicks().contains("cancel_kill_process"));
    EXPECT_FALSE(clicks().contains("confirm_kill_process"));

    // Escape answers the alert with Cancel; the search is still there, so the next Escape
    // empties it and the one after closes the panel.
    panel = openPanel(icon);
    clickAt(inPanel(panel, firstStopButton));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().count("kill_process") == 2; }, kTimeoutMs));
    // The pointer off the row, so that the list is drawn without its hover.
    moveTo(inPanel(panel, {260, 545}));
    ASSERT_TRUE(waitForList(panel, list, false));
    key("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("cancel_kill_process"); }, kTimeoutMs));
    // The first Escape after the alert empties the search: the list shows every port again.
    moveTo(inPanel(panel, {300, 545}));
    const QImage answered = panelPart(panel, listPart);
    key("Escape");
    ASSERT_TRUE(waitForList(panel, answered, false)) << "the first Escape did not empty the search";
    EXPECT_EQ(eventCount("popover_closed"), 2);
    key("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventCount("popover_closed") == 3; }, kTimeoutMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windowOfSize(panelSize).has_value(); }, kTimeoutMs));
    EXPECT_TRUE(program_->isRunning());
    EXPECT_FALSE(clicks().contains("confirm_kill_process"));
}

INSTANTIATE_TEST_SUITE_P(Desktops, ProgramOnADesktop,
                         ::testing::Values(Desktop{"bare", false, false}, Desktop{"openbox", true, false},
                                           Desktop{"openbox-dock-icon", true, true}),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The keyboard on the real panel, with a window manager: typing goes on reaching the search field
// whatever is clicked or opened and closed in between, and Tab and Shift+Tab draw a ring round
// the control that has the keyboard and nowhere else.
class KeyboardOnThePanel : public ProgramOnADesktop {
protected:
    // Types `text` and waits until a new "search" event is a query of `length` characters with
    // `results`: the keys reached the search field.
    bool typeIntoSearch(const QString& text, int length, int results) const
    {
        const std::size_t before = searches().size();
        type(text);
        return QTest::qWaitFor(
            [&] {
                const auto found = searches();
                return found.size() > before && found.back() == std::make_pair(length, results);
            },
            kTimeoutMs);
    }

    // Places of the panel, from its top-left corner.
    static constexpr QPoint star{465, 181};
    static constexpr QPoint stop{496, 181};
    static constexpr QPoint systemChip{49, 111};
    static constexpr QPoint refreshButton{441, 23};
    // Where the pointer rests: on the footer, over nothing that reacts to it.
    static constexpr QPoint rest{260, 545};
};

TEST_P(KeyboardOnThePanel, ClicksAndClosedPopupsLeaveTheTypingAndTabDrawsARingWhereTheKeyboardIs)
{
    const QRect icon = startProgramWithIcon(fixedListeners({"vite 5173", "vite 5174", "node 3000", "postgres 5432"}));
    ASSERT_TRUE(icon.isValid());
    const QRect panel = openPanel(icon);
    ASSERT_TRUE(panel.isValid());
    const QString shot = QStringLiteral("program-keyboard-");

    const struct {
        const char* name;
        std::function<void()> action;
    } cases[] = {
        {"star", [&] {
             clickAt(inPanel(panel, star));
             ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("toggle_favorite"); }, kTimeoutMs));
         }},
        {"stop, then Escape in the alert", [&] {
             clickAt(inPanel(panel, stop));
             ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("kill_process"); }, kTimeoutMs));
             key("Escape");
             ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("cancel_kill_process"); }, kTimeoutMs));
         }},
        {"filter chip", [&] {
             clickAt(inPanel(panel, systemChip));
             ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().count("toggle_system_processes") == 1; }, kTimeoutMs));
             clickAt(inPanel(panel, systemChip));
             ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().count("toggle_system_processes") == 2; }, kTimeoutMs));
         }},
        {"header button", [&] {
             clickAt(inPanel(panel, refreshButton));
             ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("refresh"); }, kTimeoutMs));
         }},
        {"settings, then Escape in the sheet", [&] {
             clickAt(inPanel(panel, settingsButton));
             ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("settings"); }, kTimeoutMs));
             key("Escape");
             ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("cancel"); }, kTimeoutMs));
         }},
        {"menu item", [&] {
             // The menu opens at the pointer; its one item just below it.
             const QRect item(firstPort + QPoint(10, 6), QSize(150, 20));
             const QImage closed = panelPart(panel, item);
             clickAt(inPanel(panel, firstPort), 3);
             ASSERT_TRUE(QTest::qWaitFor([&] { return panelPart(panel, item) != closed; }, kTimeoutMs));
             clickAt(inPanel(panel, firstPort + QPoint(40, 16)));
             ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("copy_port"); }, kTimeoutMs));
         }},
    };
    moveTo(inPanel(panel, rest));
    const QImage allPorts = panelPart(panel, portCount);
    clickAt(inPanel(panel, searchField));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("search_field_focus"); }, kTimeoutMs));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(typeIntoSearch(QStringLiteral("vi"), 2, 2)) << "the keys did not reach the search field";
        // The rows that left have faded out: the clicks land on the two rows of "vite".
        settledScreenshot();
        c.action();
        moveTo(inPanel(panel, rest));
        ASSERT_TRUE(typeIntoSearch(QStringLiteral("t"), 3, 2)) << "after the click the keys went elsewhere";
        xdotool({"key", "--delay", "30", "ctrl+a", "BackSpace"});
        // An emptied search logs nothing: the count shows every port again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return panelPart(panel, portCount) == allPorts; }, kTimeoutMs));
    }
    EXPECT_FALSE(clicks().contains("confirm_kill_process"));
    EXPECT_EQ(clicks().count("kill_process"), 1);

    // Tab and Shift+Tab from the search field: a ring round the control that has the keyboard,
    // nowhere else. The rings are told from a picture taken with the keyboard in the field.
    ASSERT_TRUE(typeIntoSearch(QStringLiteral("vi"), 2, 2));
    // Each control's bounds; its ring lies 1 to 3 pixels outside them.
    const struct Control {
        const char* name;
        QRect bounds;
    } controls[] = {
        {"System", {12, 101, 75, 21}}, {"Favorites", {94, 101, 84, 21}}, {"Dev First", {185, 101, 84, 21}},
        {"star", {455, 169, 20, 24}},  {"stop", {484, 169, 24, 24}},      {"quit", {488, 13, 20, 20}},
    };
    const QImage baseline = settledScreenshot().copy(panel);
    EXPECT_TRUE(baseline.save(screenshotPath(shot + "search")));
    // The accent colour, from the "System" chip, which is on.
    const QColor accent = baseline.pixelColor(16, 104);
    const auto isAccent = [&](const QColor& colour) {
        return std::abs(colour.red() - accent.red()) + std::abs(colour.green() - accent.green()) +
                   std::abs(colour.blue() - accent.blue()) <
               60;
    };
    // A ring: the accent colour just outside the middle of each of the four sides.
    const auto ringsAt = [&](const QImage& picture) {
        QStringList found;
        for (const Control& control : controls) {
            const QRect& b = control.bounds;
            const QPoint middle = b.center();
            int sides = 0;
            for (const QPoint step : {QPoint(0, -1), QPoint(0, 1), QPoint(-1, 0), QPoint(1, 0)}) {
                const QPoint edge(step.x() < 0 ? b.left() : step.x() > 0 ? b.right() : middle.x(),
                                  step.y() < 0 ? b.top() : step.y() > 0 ? b.bottom() : middle.y());
                bool hit = false;
                for (int distance = 2; distance <= 4; ++distance) {
                    hit = hit || isAccent(picture.pixelColor(edge + step * distance));
                }
                sides += hit ? 1 : 0;
            }
            if (sides == 4) {
                found.append(QString::fromLatin1(control.name));
            }
        }
        return found;
    };
    EXPECT_EQ(ringsAt(baseline), QStringList());
    const struct Step {
        const char* keys;
        const char* ringAt;  // empty: none
    } steps[] = {
        {"Tab", "System"}, {"Tab", "Favorites"}, {"Tab", "Dev First"}, {"Tab", "star"}, {"Tab", "stop"},
        {"shift+Tab", "star"}, {"shift+Tab", "Dev First"}, {"shift+Tab", "Favorites"}, {"shift+Tab", "System"},
        {"shift+Tab", ""},  // back in the search field
        {"shift+Tab", "quit"},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(std::string(steps[i].keys) + " to " + steps[i].ringAt);
        key(QString::fromLatin1(steps[i].keys));
        const QStringList expected = *steps[i].ringAt ? QStringList{QString::fromLatin1(steps[i].ringAt)} : QStringList{};
        QImage picture;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ringsAt(picture = settledScreenshot().copy(panel)) == expected; },
                                    kTimeoutMs))
            << ringsAt(picture).join(u',').toStdString();
        EXPECT_TRUE(picture.save(screenshotPath(shot + "tab-" + QString::number(i + 1))));
    }
    // A click on a chip moves no keyboard: the quit button keeps it, and its ring.
    clickAt(inPanel(panel, systemChip));
    clickAt(inPanel(panel, systemChip));
    moveTo(inPanel(panel, rest));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ringsAt(settledScreenshot().copy(panel)) == QStringList{"quit"}; },
                                kTimeoutMs));
    // A click in the search field takes the keyboard, with no ring.
    clickAt(inPanel(panel, searchField));
    moveTo(inPanel(panel, rest));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ringsAt(settledScreenshot().copy(panel)).isEmpty(); }, kTimeoutMs));

    // Through the sheet: each Tab moves the ring on; Escape closes it and the typing goes on.
    clickAt(inPanel(panel, settingsButton));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().count("settings") == 2; }, kTimeoutMs));
    moveTo(inPanel(panel, rest));
    QImage previous = settledScreenshot().copy(panel);
    EXPECT_TRUE(previous.save(screenshotPath(shot + "sheet")));
    for (int step = 1; step <= 9; ++step) {
        SCOPED_TRACE(step);
        key(QStringLiteral("Tab"));
        QImage now;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (now = settledScreenshot().copy(panel)) != previous; }, kTimeoutMs));
        EXPECT_TRUE(now.save(screenshotPath(shot + "sheet-tab-" + QString::number(step))));
        previous = now;
    }
    key(QStringLiteral("shift+Tab"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return settledScreenshot().copy(panel) != previous; }, kTimeoutMs));
    EXPECT_TRUE(settledScreenshot().copy(panel).save(screenshotPath(shot + "sheet-shift-tab")));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().count("cancel") == 2; }, kTimeoutMs));
    EXPECT_TRUE(typeIntoSearch(QStringLiteral("t"), 3, 2)) << "after the sheet the keys went elsewhere";
    EXPECT_EQ(eventCount("popover_closed"), 0);
}

// The focus rings drawn inside `area` of `picture`, as their outer bounds: closed outlines in
// the accent colour, at least 16 pixels each way, hollow in the middle. A ring cut by the edge of
// a scrolled area is not closed, and a filled shape in the accent colour (an "on" chip, a symbol)
// is not hollow: neither is found.
std::vector<QRect> ringsIn(const QImage& picture, const QRect& area, const QColor& accent)
{
    const auto isAccent = [&](QPoint at) {
        const QColor colour = picture.pixelColor(at);
        return std::abs(colour.red() - accent.red()) + std::abs(colour.green() - accent.green()) +
                   std::abs(colour.blue() - accent.blue()) <
               60;
    };
    std::vector<bool> seen(std::size_t(area.width() * area.height()), false);
    const auto mark = [&](QPoint at) -> bool {
        const std::size_t index = std::size_t((at.y() - area.top()) * area.width() + (at.x() - area.left()));
        const bool was = seen[index];
        seen[index] = true;
        return was;
    };
    std::vector<QRect> rings;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (mark({x, y}) || !isAccent({x, y})) {
                continue;
            }
            // One shape: the accent pixels that touch, corners included.
            std::vector<QPoint> shape{{x, y}};
            for (std::size_t next = 0; next < shape.size(); ++next) {
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint near = shape[next] + QPoint(dx, dy);
                        if (area.contains(near) && !mark(near) && isAccent(near)) {
                            shape.push_back(near);
                        }
                    }
                }
            }
            QRect bounds(shape.front(), QSize(1, 1));
            for (const QPoint at : shape) {
                bounds |= QRect(at, QSize(1, 1));
            }
            if (bounds.width() < 16 || bounds.height() < 16) {
                continue;
            }
            const QRect middle = bounds.adjusted(bounds.width() / 3, bounds.height() / 3, -bounds.width() / 3,
                                                 -bounds.height() / 3);
            bool hollow = true;
            int sides = 0;
            for (const QPoint at : shape) {
                hollow = hollow && !middle.contains(at);
            }
            const QPoint centre = bounds.center();
            for (const QPoint from : {QPoint(centre.x(), bounds.top()), QPoint(centre.x(), bounds.bottom()),
                                      QPoint(bounds.left(), centre.y()), QPoint(bounds.right(), centre.y())}) {
                bool side = false;
                for (int d = -1; d <= 1; ++d) {
                    const QPoint at = from + (from.x() == centre.x() ? QPoint(d, 0) : QPoint(0, d));
                    side = side || std::find(shape.begin(), shape.end(), at) != shape.end();
                }
                sides += side ? 1 : 0;
            }
            if (hollow && sides == 4) {
                rings.push_back(bounds);
            }
        }
    }
    return rings;
}

// Tab and Shift+Tab through a list three times as long as the panel: every press moves one ring
// to a place wholly inside the list's visible part, from the first row to the last, each row's
// star and then its stop button; a Space on each star makes that row a favourite, so the port
// numbers in the events tell which row the ring was on. Then the same through every page of the
// settings sheet: every press changes the picture and shows one whole ring.
TEST_P(KeyboardOnThePanel, TabAndShiftTabKeepTheRingInViewThroughALongListAndEveryPageOfTheSheet)
{
    QStringList listeners;
    std::vector<int> numbers;
    for (int number = 7101; number <= 7120; ++number) {
        listeners.append(QStringLiteral("svc %1").arg(number));
        numbers.push_back(number);
    }
    const QRect icon = startProgramWithIcon(fixedListeners(listeners));
    ASSERT_TRUE(icon.isValid());
    const QRect panel = openPanel(icon);
    ASSERT_TRUE(panel.isValid());
    const QString shot = QStringLiteral("program-keyboard-long-");
    moveTo(inPanel(panel, rest));
    clickAt(inPanel(panel, searchField));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("search_field_focus"); }, kTimeoutMs));
    moveTo(inPanel(panel, rest));
    QImage previous = settledScreenshot().copy(panel);
    // The accent colour, from the "System" chip, which is on.
    const QColor accent = previous.pixelColor(16, 104);
    // The list's visible part, between the filter bar and the footer.
    const QRect listArea(0, 128, 520, 405);
    const QRect header(0, 0, 520, 48);
    const QRect chips(0, 96, 300, 32);
    // The ports of the "toggle_favorite" clicks so far.
    const auto favouriteClicks = [&] {
        std::vector<int> ports;
        for (const QJsonObject& event : usageEvents()) {
            const QJsonObject parameters = event.value("parameters").toObject();
            if (parameters.value("button_name").toString() == QStringLiteral("toggle_favorite")) {
                ports.push_back(parameters.value("port").toInt());
            }
        }
        return ports;
    };
    int presses = 0;
    // Presses `keys` and waits for a picture unlike the last with one ring, in `area`; gives
    // that ring, or an empty rectangle.
    const auto press = [&](const char* keys, const QRect& area) {
        key(QString::fromLatin1(keys));
        QImage now;
        std::vector<QRect> rings;
        const bool moved = QTest::qWaitFor(
            [&] {
                now = settledScreenshot().copy(panel);
                rings = ringsIn(now, area, accent);
                return now != previous && rings.size() == 1;
            },
            kTimeoutMs);
        EXPECT_TRUE(moved) << keys << " (press " << presses + 1 << ") changed nothing, or left " << rings.size()
                           << " rings in the area";
        EXPECT_TRUE(now.save(screenshotPath(shot + QString::number(++presses))));
        previous = now;
        return moved ? rings.front() : QRect();
    };
    // A Space on the star that has the ring, and the favourite it makes or unmakes.
    const auto space = [&] {
        const std::size_t before = favouriteClicks().size();
        key(QStringLiteral("space"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return favouriteClicks().size() == before + 1; }, kTimeoutMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return settledScreenshot().copy(panel) != previous; }, kTimeoutMs));
        previous = settledScreenshot().copy(panel);
    };
    // The rings' middles, with the scroll bar of a long list beside the rows.
    const auto isStar = [](const QRect& ring) { return std::abs(ring.center().x() - 456) <= 2; };
    const auto isStop = [](const QRect& ring) { return std::abs(ring.center().x() - 486) <= 2; };

    for (int chip = 0; chip < 3; ++chip) {
        press("Tab", chips);
    }
    for (std::size_t row = 0; row < numbers.size(); ++row) {
        SCOPED_TRACE(testing::Message() << "Tab, row " << row + 1);
        const QRect star = press("Tab", listArea);
        EXPECT_TRUE(isStar(star)) << star.center().x() << "," << star.center().y();
        space();
        const QRect stop = press("Tab", listArea);
        EXPECT_TRUE(isStop(stop)) << stop.center().x() << "," << stop.center().y();
        EXPECT_EQ(stop.center().y(), star.center().y()) << "the stop button of the same row";
    }
    // Past the last row to the header's first button, the refresh button.
    EXPECT_LT(std::abs(press("Tab", header).center().x() - 441), 3);
    EXPECT_EQ(favouriteClicks(), numbers) << "the rows from top to bottom";

    for (std::size_t row = numbers.size(); row-- > 0;) {
        SCOPED_TRACE(testing::Message() << "Shift+Tab, row " << row + 1);
        const QRect stop = press("shift+Tab", listArea);
        EXPECT_TRUE(isStop(stop)) << stop.center().x() << "," << stop.center().y();
        const QRect star = press("shift+Tab", listArea);
        EXPECT_TRUE(isStar(star)) << star.center().x() << "," << star.center().y();
        space();
    }
    press("shift+Tab", chips);
    std::vector<int> both = numbers;
    both.insert(both.end(), numbers.rbegin(), numbers.rend());
    EXPECT_EQ(favouriteClicks(), both) << "and from bottom to top";

    // Faster than the list scrolls: 23 presses in a burst from the chips end on the twelfth
    // row's star, in view, and a Space there acts on that row.
    QStringList burst{"key", "--delay", "15"};
    for (int step = 0; step < 23; ++step) {
        burst.append(QStringLiteral("Tab"));
    }
    xdotool(burst);
    std::vector<QRect> rings;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            rings = ringsIn(previous = settledScreenshot().copy(panel), listArea, accent);
            return rings.size() == 1 && isStar(rings.front());
        },
        kTimeoutMs));
    EXPECT_TRUE(previous.save(screenshotPath(shot + "burst")));
    space();
    EXPECT_EQ(favouriteClicks().back(), numbers[11]);

    // The sheet: its header, the tabs, the page, the footer; on every page.
    clickAt(inPanel(panel, settingsButton));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("settings"); }, kTimeoutMs));
    moveTo(inPanel(panel, rest));
    previous = settledScreenshot().copy(panel);
    const QRect sheet(10, 80, 500, 400);
    const struct {
        const char* tab;
        int stops;  // Tab stops on the page
    } pages[] = {{"general", 3}, {"display", 2}, {"advanced", 0}, {"about", 2}};
    press("Tab", sheet);  // the close button
    for (std::size_t page = 0; page < std::size(pages); ++page) {
        SCOPED_TRACE(pages[page].tab);
        // From the close button to the page's tab; Space shows the page.
        for (std::size_t step = 0; step <= page; ++step) {
            press("Tab", sheet);
        }
        if (page > 0) {
            key(QStringLiteral("space"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return clicks().contains(QStringLiteral("settings_tab_") + pages[page].tab); }, kTimeoutMs));
            previous = settledScreenshot().copy(panel);
        }
        // On through the later tabs, the page, the footer and round to the close button; back.
        const int round = int(3 - page) + pages[page].stops + 3 + 1;
        for (int step = 0; step < round; ++step) {
            press("Tab", sheet);
        }
        for (int step = 0; step < round; ++step) {
            press("shift+Tab", sheet);
        }
        // Back on this page's tab; round to the close button again for the next page.
        for (std::size_t step = 0; step <= page; ++step) {
            press("shift+Tab", sheet);
        }
    }
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("cancel"); }, kTimeoutMs));
}

// The menu key and Shift+F10 on the row that has the keyboard open its copy menu; Return, or the
// arrows and Return, copy the port and then the PID to this X server's clipboard; Escape closes
// the menu and the keyboard stays on the row.
TEST_P(KeyboardOnThePanel, TheMenuKeyAndShiftF10CopyThePortAndThePidWithoutAMouse)
{
    const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    ASSERT_FALSE(xclip.isEmpty()) << "xclip is missing: scripts/setup installs it";
    const QRect icon = startProgramWithIcon(fixedListeners({"svc 7101", "svc 7102"}));
    ASSERT_TRUE(icon.isValid());
    const QRect panel = openPanel(icon);
    ASSERT_TRUE(panel.isValid());
    const QString shot = QStringLiteral("program-keyboard-menu-");
    moveTo(inPanel(panel, rest));
    clickAt(inPanel(panel, searchField));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains("search_field_focus"); }, kTimeoutMs));
    moveTo(inPanel(panel, rest));
    // The chips, then the first row's star.
    xdotool({"key", "--delay", "80", "Tab", "Tab", "Tab", "Tab"});
    const auto clipboard = [&] {
        QProcess read;
        read.setProcessEnvironment(x11_);
        read.start(xclip, {"-selection", "clipboard", "-o"});
        read.waitForFinished(kTimeoutMs);
        return QString::fromUtf8(read.readAllStandardOutput());
    };
    const struct {
        const char* opening;
        QStringList choosing;
        const char* event;
        QString copied;
    } cases[] = {
        {"Menu", {"Return"}, "copy_port", QStringLiteral("7101")},
        {"shift+F10", {"Down", "Return"}, "copy_pid", QString::number(QCoreApplication::applicationPid())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opening);
        const QImage before = settledScreenshot().copy(panel);
        key(QString::fromLatin1(c.opening));
        QImage open;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (open = settledScreenshot().copy(panel)) != before; }, kTimeoutMs))
            << "no menu opened";
        EXPECT_TRUE(open.save(screenshotPath(shot + c.event)));
        xdotool(QStringList{"key", "--delay", "80"} + c.choosing);
        ASSERT_TRUE(QTest::qWaitFor([&] { return clicks().contains(QString::fromLatin1(c.event)); }, kTimeoutMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return clipboard() == c.copied; }, kTimeoutMs)) << clipboard().toStdString();
        // The menu has gone and the ring is back on the star.
        EXPECT_TRUE(QTest::qWaitFor([&] { return settledScreenshot().copy(panel) == before; }, kTimeoutMs));
    }
    const QImage before = settledScreenshot().copy(panel);
    key(QStringLiteral("Menu"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settledScreenshot().copy(panel) != before; }, kTimeoutMs));
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return settledScreenshot().copy(panel) == before; }, kTimeoutMs));
    // The keyboard is still on the star: Space makes the first row a favourite.
    key(QStringLiteral("space"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks().contains("toggle_favorite"); }, kTimeoutMs));
    EXPECT_EQ(eventCount("popover_closed"), 0);
}

INSTANTIATE_TEST_SUITE_P(Openbox, KeyboardOnThePanel, ::testing::Values(Desktop{"openbox", true, false}),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

// A second start finds the first, asks it for its panel, says so and ends; one tray icon stays.
TEST_F(ProgramEndToEnd, ASecondStartOpensTheFirstsPanelAndEnds)
{
    const QRect icon = startProgramWithIcon();
    ASSERT_TRUE(icon.isValid());

    QProcess second;
    second.setProcessEnvironment(programEnvironment());
    second.start(QStringLiteral(TIDEWELL_PROGRAM), QStringList{});
    ASSERT_TRUE(second.waitForFinished(kTimeoutMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QString said = QString::fromUtf8(second.readAllStandardOutput());
    EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Tidewell is already running"))) << said.toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return eventCount("popover_opened") == 1; }, kTimeoutMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowOfSize(panelSize).has_value(); }, kTimeoutMs));
    EXPECT_EQ(eventCount("app_open"), 1) << "the second start logs nothing";
    int icons = 0;
    for (const ScreenWindow& window : programWindows()) {
        icons += isIconSized(window.geometry) ? 1 : 0;
    }
    EXPECT_EQ(icons, 1);
    EXPECT_TRUE(program_->isRunning());
}

// Started as some session starters start it: with standard output closed, or piped into a
// reader that stops after three lines. Either way the icon shows, and the program goes on
// running when it prints more (the scan of an opened panel) after the reader has gone. A shell
// starts it and writes down its PID, by which the test ends it.
TEST_F(ProgramEndToEnd, ClosedOrAbandonedStandardOutputLeavesTheProgramRunning)
{
    const struct {
        const char* label;
        const char* line;  // $0 the program, $1 where its PID goes, $2 where head's output goes
    } cases[] = {
        {"standard output closed", "\"$0\" >&- & echo $! > \"$1\"; wait"},
        {"piped into head -n 3", "{ \"$0\" & echo $! > \"$1\"; wait; } | head -n 3 > \"$2\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const bool piped = QString::fromLatin1(c.label).contains(QStringLiteral("head"));
        QFile::remove(homeFile("program.pid"));
        QProcess shell;
        shell.setProcessEnvironment(programEnvironment());
        shell.setStandardInputFile(QProcess::nullDevice());
        shell.setStandardErrorFile(homeFile("program.err"));
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(c.line),
                                                QStringLiteral(TIDEWELL_PROGRAM), homeFile("program.pid"),
                                                homeFile("head.txt")});
        ASSERT_TRUE(shell.waitForStarted(kTimeoutMs));
        pid_t pid = 0;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                pid = pid_t(QString::fromStdString(test::readFile(home_ / "program.pid")).trimmed().toInt());
                return pid > 0;
            },
            kTimeoutMs));
        const auto end = qScopeGuard([&] {
            ::kill(pid, SIGTERM);
            shell.waitForFinished(kTimeoutMs);
        });

        std::optional<QRect> icon;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (icon = trayIcon()).has_value(); }, kTimeoutMs))
            << "no tray icon; " << programErrors().toStdString();
        ASSERT_TRUE(openPanel(*icon).isValid());
        if (piped) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return QString::fromStdString(test::readFile(home_ / "head.txt")).count('\n') == 3; },
                kTimeoutMs));
        }
        // Closed by a click outside and opened again: another scan, more lines, with no reader.
        const int closed = eventCount("popover_closed");
        clickAt(QPoint(120, 700));
        ASSERT_TRUE(QTest::qWaitFor([&] { return eventCount("popover_closed") > closed; }, kTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !windowOfSize(panelSize).has_value(); }, kTimeoutMs));
        EXPECT_TRUE(openPanel(*icon).isValid());
        EXPECT_EQ(::kill(pid, 0), 0) << "the program has ended; " << programErrors().toStdString();
        EXPECT_EQ(shell.state(), QProcess::Running);
        EXPECT_FALSE(programErrors().contains(QStringLiteral("QML"))) << programErrors().toStdString();
    }
}

// Without a display the program says in one line what is missing and ends with status 1, before
// Qt would abort.
TEST(ProgramWithoutADisplay, SaysWhatIsMissingAndEndsWithStatusOne)
{
    test::TempDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home / "config").string()));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString((home / "state").string()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home.path().string()));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TIDEWELL_PROGRAM), QStringList{});
    ASSERT_TRUE(program.waitForFinished(kTimeoutMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    const QString said = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("graphical session"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("DISPLAY")) && said.contains(QStringLiteral("WAYLAND_DISPLAY")));
    EXPECT_EQ(program.readAllStandardOutput(), QByteArray());
}

}  // namespace
}  // namespace tidewell
