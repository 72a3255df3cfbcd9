// The panel follows the desktop's light or dark preference from the settings portal, on a private
// session bus with a fake portal in this process; without a portal the palette decides.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QQuickItem>
#include <QStandardPaths>

#include <map>

#include "base/SymbolItem.h"
#include "panel/AppIconView.h"
#include "panel/DesktopFixture.h"
#include "panel/ProcessIconView.h"
#include "platform/DesktopAppearance.h"
#include "support/PrivateSessionBus.h"
#include "support/QuickHarness.h"

using namespace tidewell;
using namespace tidewell::test;

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The portal's Settings interface with one setting, answered as the real portal answers Read:
// the value inside one variant more.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit FakePortal(uint colorScheme) : colorScheme(colorScheme) {}

    // What Read answers.
    uint colorScheme;
    int reads = 0;

public slots:
    QDBusVariant Read(const QString& group, const QString& key)
    {
        ++reads;
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme")) {
            return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
    }
};

// SettingChanged for the colour scheme, sent on `connection`.
void announce(QDBusConnection& connection, uint colorScheme)
{
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(colorScheme));
    ASSERT_TRUE(connection.send(signal));
}

// One call to the bus and back on `connection`: the bus passes on messages in order, so whatever
// it had for the connection before has arrived, and is handled once the event loop has run.
void roundTrip(QDBusConnection& connection)
{
    connection.interface()->isServiceRegistered(portalService);
    QuickHarness::settle();
}

// Saves the panel once its colour animations have come to rest: the switched-off Favorites chip,
// whose background fades to the new control colour, has arrived there.
void saveSettled(QuickHarness& harness, const QString& name)
{
    QQuickItem* chip = harness.find(QStringLiteral("favoritesToggle"));
    ASSERT_NE(chip, nullptr);
    const QPoint inside = chip->mapToScene(QPointF(3, chip->height() / 2)).toPoint();
    EXPECT_TRUE(QuickHarness::waitFor([&] {
        return harness.grab().pixelColor(inside).rgb() == QGuiApplication::palette().color(QPalette::Base).rgb();
    }));
    harness.save(name);
}

// Whether the panel is drawn dark: its window background, between the sections.
bool panelLooksDark(QuickHarness& harness)
{
    const QImage image = harness.grab();
    const QColor background = image.pixelColor(image.width() / 2, image.height() / 2);
    return background.lightness() < 128;
}

ProcessInfo withPath(ProcessInfo info, std::string path)
{
    info.path = std::move(path);
    return info;
}

// Rows with every kind of drawn icon a row has: a bundle image, drawn icons in fixed and in
// appearance colours, symbols on tinted and on plain tiles, a container's image, an
// application's icon and the tile of a port without a process; a favourite's filled star.
std::vector<Port> rowsOfEveryIcon(const DesktopFixture& desktop)
{
    return {
        port(22, process(11, "sshd", true)),
        port(3000, process(12, "node")),
        port(5432, process(13, "com.docker.backend", false, webDatabase())),
        port(7000, process(14, "gopls")),
        port(8080, process(15, "java")),
        port(9092, process(16, "kafka")),
        port(9229, withPath(process(17, "toolbox"), desktop.toolboxPath())),
        port(49152),
    };
}

// A window tall enough for the panel to show all of rowsOfEveryIcon().
constexpr QSize tallWindow(520, 900);

// The panel of `harness` showing `rows` over the whole window, with the first row a favourite.
void showRows(QuickHarness& harness, const std::vector<Port>& rows)
{
    harness.appState().setPorts(rows);
    harness.appState().setFavorites({rows.front().number});
    harness.appState().applyFilters();
    QQuickItem* panel = harness.load(QStringLiteral("MenuBarView"), {}, QStringLiteral("Tidewell.MenuBar"));
    ASSERT_NE(panel, nullptr);
    panel->setHeight(harness.window().height());
}

// What `item` draws, named for a failure message.
QString drawnItemName(QQuickItem* item)
{
    if (auto* symbol = qobject_cast<SymbolItem*>(item)) {
        return QStringLiteral("symbol ") + symbol->name();
    }
    if (auto* icon = qobject_cast<ProcessIconView*>(item)) {
        return QStringLiteral("process icon ") + icon->processName();
    }
    if (auto* icon = qobject_cast<AppIconView*>(item)) {
        return QStringLiteral("application icon ") + icon->path();
    }
    if (item->objectName() == QLatin1String("noProcessTile")) {
        return QStringLiteral("tile without a process");
    }
    return {};
}

void collectDrawnItems(QQuickItem* item, std::vector<QQuickItem*>& found)
{
    if (!item->isVisible() || item->opacity() == 0) {
        return;
    }
    if (!drawnItemName(item).isEmpty()) {
        found.push_back(item);
    }
    for (QQuickItem* child : item->childItems()) {
        collectDrawnItems(child, found);
    }
}

// Every symbol, icon and tile on screen in the panel, as drawn there, by name and place.
std::map<QString, QImage> drawnItems(QuickHarness& harness)
{
    std::vector<QQuickItem*> items;
    collectDrawnItems(harness.window().contentItem(), items);
    const QImage picture = harness.grab();
    std::map<QString, QImage> drawn;
    for (QQuickItem* item : items) {
        const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect()
                               .intersected(picture.rect());
        if (!area.isEmpty()) {
            drawn[QStringLiteral("%1 at %2,%3").arg(drawnItemName(item)).arg(area.x()).arg(area.y())] = picture.copy(area);
        }
    }
    return drawn;
}

// The names of the items in `expected` that `harness` does not draw as they are there.
QStringList differences(QuickHarness& harness, const std::map<QString, QImage>& expected)
{
    const std::map<QString, QImage> now = drawnItems(harness);
    QStringList differing;
    for (const auto& [name, image] : expected) {
        const auto found = now.find(name);
        if (found == now.end() || found->second != image) {
            differing.append(name);
        }
    }
    return differing;
}

class DesktopAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs it)";
        }
        ASSERT_TRUE(bus_.isRunning()) << "the private session bus did not start";
        client_ = bus_.connect(QStringLiteral("client"));
        ASSERT_TRUE(client_.isConnected());
        // An empty list: the content area shows the window background in the middle.
        panel_ = harness_.load(QStringLiteral("MenuBarView"), {}, QStringLiteral("Tidewell.MenuBar"));
        ASSERT_NE(panel_, nullptr);
    }

    // Puts a fake portal on the bus that answers `colorScheme`.
    QDBusConnection startPortal(FakePortal& portal)
    {
        QDBusConnection connection = bus_.connect(QStringLiteral("portal"));
        EXPECT_TRUE(connection.registerObject(portalPath, &portal, QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(connection.registerService(portalService));
        return connection;
    }

    PrivateSessionBus bus_;
    QDBusConnection client_{QString()};
    QuickHarness harness_;
    QQuickItem* panel_ = nullptr;
};

}  // namespace

TEST_F(DesktopAppearanceTest, ThePanelTurnsDarkThenLightAsThePortalSaysWithoutARestart)
{
    FakePortal portal(1);
    QDBusConnection portalConnection = startPortal(portal);
    ASSERT_FALSE(panelLooksDark(harness_));

    DesktopAppearance appearance(client_);
    ASSERT_TRUE(QuickHarness::waitFor([&] { return appearance.colorScheme() == DesktopAppearance::ColorScheme::dark; }));
    EXPECT_EQ(portal.reads, 1);
    EXPECT_TRUE(QuickHarness::waitFor([&] { return panelLooksDark(harness_); }));
    saveSettled(harness_, QStringLiteral("appearance-portal-dark"));

    // The same signal from anyone but the portal changes nothing.
    QDBusConnection stranger = bus_.connect(QStringLiteral("stranger"));
    announce(stranger, 2);
    roundTrip(client_);
    EXPECT_EQ(appearance.colorScheme(), DesktopAppearance::ColorScheme::dark);

    announce(portalConnection, 2);
    ASSERT_TRUE(QuickHarness::waitFor([&] { return appearance.colorScheme() == DesktopAppearance::ColorScheme::light; }));
    EXPECT_TRUE(QuickHarness::waitFor([&] { return !panelLooksDark(harness_); }));
    saveSettled(harness_, QStringLiteral("appearance-portal-light"));
    // The palette the application had is back.
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), lightPalette().color(QPalette::Window));

    // Dark again, then no preference: the application's own palette decides.
    announce(portalConnection, 1);
    EXPECT_TRUE(QuickHarness::waitFor([&] { return panelLooksDark(harness_); }));
    announce(portalConnection, 0);
    ASSERT_TRUE(QuickHarness::waitFor(
        [&] { return appearance.colorScheme() == DesktopAppearance::ColorScheme::noPreference; }));
    EXPECT_FALSE(panelLooksDark(harness_));
}

TEST_F(DesktopAppearanceTest, ALiveSwitchDrawsEverySymbolIconAndTileAsAFreshStartInThatAppearance)
{
    const DesktopFixture desktop;
    const std::vector<Port> rows = rowsOfEveryIcon(desktop);
    FakePortal portal(1);
    QDBusConnection portalConnection = startPortal(portal);
    using Scheme = DesktopAppearance::ColorScheme;

    // The panel as a session that starts in each appearance draws it.
    std::map<uint, std::map<QString, QImage>> fresh;
    for (const uint scheme : {1u, 2u}) {
        portal.colorScheme = scheme;
        QuickHarness harness(tallWindow);
        DesktopAppearance appearance(client_);
        ASSERT_TRUE(QuickHarness::waitFor([&] { return appearance.colorScheme() == (scheme == 1 ? Scheme::dark : Scheme::light); }));
        showRows(harness, rows);
        fresh[scheme] = drawnItems(harness);
        harness.save(scheme == 1 ? QStringLiteral("appearance-fresh-dark") : QStringLiteral("appearance-fresh-light"));
    }
    ASSERT_GE(fresh[1].size(), 30u) << "too few symbols and icons on screen to compare";
    ASSERT_EQ(fresh[1].size(), fresh[2].size());

    // Dark at start, then light and dark again while it runs.
    portal.colorScheme = 1;
    QuickHarness live(tallWindow);
    DesktopAppearance appearance(client_);
    ASSERT_TRUE(QuickHarness::waitFor([&] { return appearance.colorScheme() == Scheme::dark; }));
    showRows(live, rows);
    EXPECT_TRUE(QuickHarness::waitFor([&] { return differences(live, fresh[1]).isEmpty(); }));
    for (const uint scheme : {2u, 1u}) {
        SCOPED_TRACE(scheme == 1 ? "back to dark" : "to light");
        announce(portalConnection, scheme);
        ASSERT_TRUE(QuickHarness::waitFor([&] { return appearance.colorScheme() == (scheme == 1 ? Scheme::dark : Scheme::light); }));
        // Colour changes may fade; what is drawn once they are over is what counts.
        QuickHarness::waitFor([&] { return differences(live, fresh[scheme]).isEmpty(); });
        EXPECT_EQ(differences(live, fresh[scheme]).join(u'\n').toStdString(), "");
        live.save(scheme == 1 ? QStringLiteral("appearance-live-dark-again") : QStringLiteral("appearance-live-light"));
    }
}

TEST_F(DesktopAppearanceTest, PreferringLightOverADarkPaletteUsesTidewellsOwnLightPaletteUntilItGoes)
{
    harness_.setDark(true);
    ASSERT_TRUE(panelLooksDark(harness_));
    FakePortal portal(2);
    startPortal(portal);
    {
        DesktopAppearance appearance(client_);
        EXPECT_TRUE(QuickHarness::waitFor([&] { return !panelLooksDark(harness_); }));
        // The accent stays the palette's.
        EXPECT_EQ(QGuiApplication::palette().color(QPalette::Highlight), darkPalette().color(QPalette::Highlight));
    }
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
    EXPECT_TRUE(QuickHarness::waitFor([&] { return panelLooksDark(harness_); }));
}

TEST_F(DesktopAppearanceTest, WithoutAPortalThePaletteDecides)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark palette" : "light palette");
        harness_.setDark(dark);
        DesktopAppearance appearance(client_);
        // The question goes out and fails: nobody owns the portal's name on this bus.
        roundTrip(client_);
        EXPECT_EQ(appearance.colorScheme(), DesktopAppearance::ColorScheme::noPreference);
        EXPECT_EQ(panelLooksDark(harness_), dark);
    }
}

TEST(DesktopAppearanceValue, ColorSchemeFromThePortalsValue)
{
    using Scheme = DesktopAppearance::ColorScheme;
    const struct {
        const char* name;
        QVariant value;
        Scheme scheme;
    } cases[] = {
        {"1 prefers dark", QVariant::fromValue(1u), Scheme::dark},
        {"2 prefers light", QVariant::fromValue(2u), Scheme::light},
        {"0 states none", QVariant::fromValue(0u), Scheme::noPreference},
        {"an unknown number", QVariant::fromValue(7u), Scheme::noPreference},
        {"wrapped twice, as Read answers", QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))),
         Scheme::dark},
        {"text", QVariant(QStringLiteral("1")), Scheme::noPreference},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopAppearance::colorSchemeFrom(c.value), c.scheme);
    }
}

#include "DesktopAppearanceTest.moc"
