#include <gtest/gtest.h>

#include <QPoint>
#include <QQuickWindow>
#include <QRect>
#include <QTest>
#include <QSignalSpy>

#include "platform/ActivationPolicy.h"
#include "platform/Popover.h"

namespace tidewell {
namespace {

struct PlacementCase {
    const char* name;
    QRect screen;
    QRect available;
    QRect anchor;  // invalid: the tray gives no geometry
    QPoint pointer;
    QPoint expected;
};

TEST(PopoverPlacement, OpensBesideTheTrayIconInsideTheAvailableArea)
{
    const QRect fullHd(0, 0, 1920, 1080);
    const QRect small(0, 0, 1280, 800);
    const QRect none;
    const PlacementCase cases[] = {
        // Panels that the desktop keeps free of windows.
        {"below an icon in a top panel", fullHd, QRect(0, 28, 1920, 1052), QRect(1500, 3, 22, 22), {}, {1250, 29}},
        {"below an icon at the end of a top panel, moved in", fullHd, QRect(0, 28, 1920, 1052),
         QRect(1898, 3, 22, 22), {}, {1400, 29}},
        {"above an icon in a bottom panel", fullHd, QRect(0, 0, 1920, 1040), QRect(1850, 1049, 22, 22), {}, {1400, 480}},
        {"right of an icon in a left panel, kept off the panel", fullHd, QRect(48, 0, 1872, 1080),
         QRect(13, 500, 22, 22), {}, {48, 230}},
        {"left of an icon in a right panel", fullHd, QRect(0, 0, 1872, 1080), QRect(1885, 700, 22, 22), {}, {1352, 430}},
        {"second screen, top panel", QRect(1920, 0, 1280, 1024), QRect(1920, 32, 1280, 992), QRect(3100, 5, 24, 24), {},
         {2680, 33}},
        // Nothing reserved (no window manager, or a panel that hides): the nearest edge, corners
        // counting as a horizontal panel.
        {"top-right corner", small, small, QRect(1257, 1, 22, 22), {}, {760, 27}},
        {"bottom-left corner", small, small, QRect(2, 778, 22, 22), {}, {0, 214}},
        {"middle of the left edge", small, small, QRect(2, 400, 22, 22), {}, {28, 130}},
        {"middle of the right edge", small, small, QRect(1256, 300, 22, 22), {}, {732, 30}},
        // No icon geometry: at the pointer.
        {"pointer in a top panel", small, small, none, {640, 5}, {380, 10}},
        {"pointer in a bottom panel", small, small, none, {100, 790}, {0, 226}},
        {"pointer on a side panel", small, small, none, {1275, 400}, {751, 120}},
        // A screen smaller than the window: its top-left corner.
        {"screen smaller than the window", QRect(0, 0, 480, 400), QRect(0, 0, 480, 400), QRect(450, 2, 22, 22), {},
         {0, 0}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint origin = Popover::placement(c.anchor, c.pointer, c.screen, c.available);
        EXPECT_EQ(origin, c.expected);
        const QRect window(origin, Popover::contentSize);
        if (c.available.width() >= window.width() && c.available.height() >= window.height()) {
            EXPECT_TRUE(c.available.contains(window));
            if (c.anchor.isValid()) {
                EXPECT_FALSE(window.intersects(c.anchor));
            }
        }
    }
}

// Beside a tray whose window is known, the window opens beyond the whole tray strip on the side
// away from the screen's edge, whichever way the strip runs, also where the desktop reserves
// nothing for it and the icon sits in a corner.
TEST(PopoverPlacement, BesideAKnownTrayOpensOnItsFarSide)
{
    const QRect screen(0, 0, 1280, 800);
    const struct {
        const char* name;
        QRect available;
        QRect tray;
        QRect anchor;
        QPoint expected;
    } cases[] = {
        {"vertical tray at the top of the left edge", screen, QRect(0, 0, 30, 200), QRect(4, 4, 22, 22), {34, 0}},
        {"vertical tray lower on the left edge", screen, QRect(0, 300, 30, 200), QRect(4, 420, 22, 22), {34, 150}},
        {"vertical tray at the bottom of the right edge", screen, QRect(1250, 600, 30, 200), QRect(1254, 774, 22, 22),
         {726, 240}},
        {"vertical tray the desktop reserves", QRect(30, 0, 1250, 800), QRect(0, 0, 30, 200), QRect(4, 4, 22, 22),
         {34, 0}},
        {"horizontal tray at the left end of the top edge", screen, QRect(0, 0, 200, 30), QRect(4, 4, 22, 22),
         {0, 34}},
        {"horizontal tray at the bottom", screen, QRect(1000, 770, 280, 30), QRect(1250, 774, 22, 22), {760, 206}},
        // No run to tell (a square tray, or one that does not hold the icon): as without a tray.
        {"square tray", screen, QRect(0, 0, 30, 30), QRect(4, 4, 22, 22), {0, 30}},
        {"tray elsewhere", screen, QRect(600, 0, 30, 200), QRect(4, 4, 22, 22), {0, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint origin = Popover::placement(c.anchor, QPoint(), screen, c.available, Popover::contentSize, c.tray);
        EXPECT_EQ(origin, c.expected);
        const QRect window(origin, Popover::contentSize);
        EXPECT_TRUE(c.available.contains(window));
        EXPECT_FALSE(window.intersects(c.tray));
    }
}

}  // namespace

// The accessory panel is a popup window that no taskbar lists; the regular one is a managed
// window, which the taskbar lists while the panel is open.
TEST(Popover, WindowKindFollowsTheActivationPolicyAtEachShowing)
{
    Popover popover;
    for (const auto policy : {ActivationPolicy::Policy::regular, ActivationPolicy::Policy::accessory,
                              ActivationPolicy::Policy::regular}) {
        const bool regular = policy == ActivationPolicy::Policy::regular;
        SCOPED_TRACE(regular ? "regular" : "accessory");
        ActivationPolicy::set(policy);
        popover.show(QRect());
        EXPECT_EQ(popover.window()->type(), regular ? Qt::Window : Qt::Popup);
        EXPECT_TRUE(popover.window()->flags().testFlag(Qt::FramelessWindowHint));
        popover.close();
    }
    ActivationPolicy::set(ActivationPolicy::Policy::accessory);
}

// Switched while the panel is open, the policy applies at once: the window is shown again as
// the other kind, at the same place, and nothing asks for the panel to close.
TEST(Popover, APolicyChangeWhileShownChangesTheWindowKindAtOnce)
{
    ActivationPolicy::set(ActivationPolicy::Policy::accessory);
    Popover popover;
    QSignalSpy dismissals(&popover, &Popover::dismissRequested);
    popover.show(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.window()));
    const QPoint position = popover.window()->position();

    for (const auto policy : {ActivationPolicy::Policy::regular, ActivationPolicy::Policy::accessory}) {
        const bool regular = policy == ActivationPolicy::Policy::regular;
        SCOPED_TRACE(regular ? "regular" : "accessory");
        ActivationPolicy::set(policy);
        EXPECT_TRUE(popover.isShown());
        EXPECT_EQ(popover.window()->type(), regular ? Qt::Window : Qt::Popup);
        EXPECT_EQ(popover.window()->position(), position);
        QTest::qWait(0);
    }
    EXPECT_EQ(dismissals.count(), 0);

    // A closed panel takes the new kind at its next showing only.
    popover.close();
    ActivationPolicy::set(ActivationPolicy::Policy::regular);
    EXPECT_EQ(popover.window()->type(), Qt::Popup);
    EXPECT_FALSE(popover.isShown());
    ActivationPolicy::set(ActivationPolicy::Policy::accessory);
}

}  // namespace tidewell
