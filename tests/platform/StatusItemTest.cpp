#include <gtest/gtest.h>

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/StatusItem.h"

using namespace Qt::StringLiterals;

namespace tidewell {
namespace {

struct IconCase {
    const char* name;
    std::function<QImage(qreal)> render;
};

std::vector<IconCase> iconCases()
{
    return {
        {"network.badge.shield.half.filled",
         [](qreal ratio) { return StatusItem::symbolImage(u"network.badge.shield.half.filled"_s, ratio); }},
        {"network", [](qreal ratio) { return StatusItem::symbolImage(u"network"_s, ratio); }},
        {"letter T", [](qreal ratio) { return StatusItem::letterImage(u"T"_s, ratio); }},
    };
}

// The icon drawn over a panel of the given colour.
QImage onPanel(const QImage& icon, const QColor& panel)
{
    QImage result(icon.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(panel);
    QPainter painter(&result);
    painter.drawImage(QPoint(0, 0), icon);
    return result;
}

// Pixels whose lightness differs from the panel's by more than 40 % of the range: what the eye
// picks out of the panel.
int standOutPixels(const QImage& picture, const QColor& panel)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (std::abs(QColor(picture.pixel(x, y)).lightness() - panel.lightness()) > 102) {
                ++count;
            }
        }
    }
    return count;
}

TEST(StatusItemIcon, EighteenPixelsAndLegibleOnLightAndDarkPanels)
{
    const QColor lightPanel(236, 236, 236);
    const QColor darkPanel(34, 34, 36);
    QImage strip(6 * 40, 40, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter stripPainter(&strip);
    int column = 0;
    for (const IconCase& c : iconCases()) {
        SCOPED_TRACE(c.name);
        const QImage single = c.render(1.0);
        const QImage doubled = c.render(2.0);
        ASSERT_FALSE(single.isNull());
        EXPECT_EQ(single.size(), QSize(18, 18));
        EXPECT_EQ(doubled.size(), QSize(36, 36));
        EXPECT_EQ(doubled.deviceIndependentSize(), QSizeF(18, 18));
        for (const QColor& panel : {lightPanel, darkPanel}) {
            const QImage seen = onPanel(single, panel);
            EXPECT_GE(standOutPixels(seen, panel), 40) << "panel " << panel.name().toStdString();
            stripPainter.fillRect(column * 40, 0, 40, 40, panel);
            stripPainter.drawImage(QPoint(column * 40 + 2, 2), onPanel(doubled, panel));
            ++column;
        }
    }
    stripPainter.end();
    QDir().mkpath(QStringLiteral(TIDEWELL_TEST_BINARY_DIR "/screenshots"));
    strip.save(QStringLiteral(TIDEWELL_TEST_BINARY_DIR "/screenshots/status-item-icons.png"));
}

TEST(StatusItemIcon, IconsCarryEveryPixelRatioAndUnknownSymbolsGiveNone)
{
    const std::optional<QIcon> icon = StatusItem::symbolIcon(u"network.badge.shield.half.filled"_s);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->pixmap(QSize(18, 18), 2.0).size(), QSize(36, 36));
    EXPECT_EQ(icon->pixmap(QSize(18, 18), 1.5).size(), QSize(27, 27));
    EXPECT_EQ(StatusItem::letterIcon(u"T"_s).pixmap(QSize(18, 18), 1.0).size(), QSize(18, 18));
    EXPECT_FALSE(StatusItem::symbolIcon(u"no.such.symbol"_s).has_value());

    // Its own size where there is room; in less, the margin of the common 22-pixel slot.
    const struct {
        QSize room;
        QSize icon;
    } sizes[] = {
        {{18, 18}, {18, 18}}, {{22, 22}, {18, 18}}, {{44, 22}, {18, 18}},
        {{11, 11}, {9, 9}},   {{16, 40}, {13, 13}}, {{0, 0}, {0, 0}},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(std::to_string(c.room.width()) + "x" + std::to_string(c.room.height()));
        EXPECT_EQ(icon->actualSize(c.room), c.icon);
    }
}

// A tray's slot of `room` device-independent pixels at `ratio`, with the icon drawn in it as Qt's
// window for an X11 tray draws it: QIcon::paint() over the whole window.
QImage traySlot(const QIcon& icon, int room, qreal ratio)
{
    const int pixels = qRound(room * ratio);
    QImage slot(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    slot.setDevicePixelRatio(ratio);
    slot.fill(Qt::transparent);
    QPainter painter(&slot);
    icon.paint(&painter, QRect(0, 0, room, room));
    painter.end();
    slot.setDevicePixelRatio(1.0);
    return slot;
}

// The smallest rectangle that holds every pixel that is not fully transparent.
QRect drawnArea(const QImage& image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

TEST(StatusItemIcon, DrawnForTheTraysPixelsAndCentredInItsSlot)
{
    const std::vector<std::pair<const char*, QIcon>> icons = {
        {"symbol", StatusItem::symbolIcon(u"network.badge.shield.half.filled"_s).value_or(QIcon())},
        {"letter", StatusItem::letterIcon(u"T"_s)},
    };
    for (const auto& [name, icon] : icons) {
        SCOPED_TRACE(name);
        const QImage normal = traySlot(icon, 22, 1.0);
        ASSERT_FALSE(drawnArea(normal).isEmpty());
        // At a scale factor of 2 a tray of ordinary pixels gives a slot of 11: the same 22 pixels
        // as at 1, drawn the same, not a 36-pixel picture squeezed into them.
        EXPECT_TRUE(traySlot(icon, 11, 2.0) == normal);
        // A tray as scaled as the application gives 22 at 2: twice the detail, still centred.
        const QImage doubled = traySlot(icon, 22, 2.0);
        const QRect area = drawnArea(doubled);
        EXPECT_NEAR(area.width(), 2 * drawnArea(normal).width(), 2);
        EXPECT_NEAR(area.height(), 2 * drawnArea(normal).height(), 2);
        EXPECT_NEAR(area.center().x(), doubled.rect().center().x(), 1.5);
        EXPECT_NEAR(area.center().y(), doubled.rect().center().y(), 1.5);
        QDir().mkpath(QStringLiteral(TIDEWELL_TEST_BINARY_DIR "/screenshots"));
        doubled.save(QStringLiteral(TIDEWELL_TEST_BINARY_DIR "/screenshots/status-item-slot-at-2-") + name + ".png");
    }
}

TEST(StatusItemClicks, LeftAndRightClicksAreClicksOthersAreNot)
{
    const struct {
        QSystemTrayIcon::ActivationReason reason;
        int clicks;
    } cases[] = {
        {QSystemTrayIcon::Trigger, 1},
        {QSystemTrayIcon::Context, 1},
        {QSystemTrayIcon::DoubleClick, 0},
        {QSystemTrayIcon::MiddleClick, 0},
        {QSystemTrayIcon::Unknown, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.reason));
        StatusItem item;
        QSignalSpy clicked(&item, &StatusItem::clicked);
        emit item.trayIcon().activated(c.reason);
        EXPECT_EQ(clicked.count(), c.clicks);
        EXPECT_EQ(item.trayIcon().contextMenu(), nullptr);
    }
}

}  // namespace
}  // namespace tidewell
