// Every text and symbol of the panel, its footer and the settings sheet stands out at least 3 to 1
// from what it is drawn on, under the palettes people run: Fusion's own light palette, a dark
// one, KDE's Breeze and Breeze Dark (the colours of their kdeglobals, as Qt's KDE platform theme
// turns them into a palette, which leaves the placeholder colour at Qt's half-transparent black),
// and a dark palette that sets no placeholder colour. Contrast is measured from the pixels. That
// holds for the plain text colours and for what is drawn in a colour of its own (the named
// colours, the accent, white on a badge or a switched-on control) alike; only what shows in full
// just under the pointer is measured and printed without being held to it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QQuickItem>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <functional>
#include <memory>

#include "base/AdaptiveColor.h"
#include "support/QuickHarness.h"

using namespace tidewell;
using namespace tidewell::test;

namespace {

struct KdeColors {
    QColor window, windowText, view, viewText, button, buttonText, selection, selectionText;
};

// A palette as Qt's KDE theme reads it from kdeglobals: these roles from the file, the rest
// Fusion's, the placeholder colour Qt's default.
QPalette kdePalette(const KdeColors& kde)
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion->standardPalette();
    const std::pair<QPalette::ColorRole, QColor> roles[] = {
        {QPalette::Window, kde.window},       {QPalette::WindowText, kde.windowText},
        {QPalette::Base, kde.view},           {QPalette::Text, kde.viewText},
        {QPalette::Button, kde.button},       {QPalette::ButtonText, kde.buttonText},
        {QPalette::Highlight, kde.selection}, {QPalette::HighlightedText, kde.selectionText},
    };
    for (const auto& [role, color] : roles) {
        palette.setColor(QPalette::All, role, color);
    }
    palette.setColor(QPalette::All, QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    return palette;
}

QPalette fusionLight()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

// A dark palette built role by role on a fresh palette, leaving the placeholder colour alone.
QPalette darkWithoutPlaceholder()
{
    QPalette palette = fusionLight();
    const QPalette dark = darkPalette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        if (role != QPalette::PlaceholderText && role != QPalette::NoRole) {
            palette.setColor(QPalette::All, QPalette::ColorRole(role), dark.color(QPalette::ColorRole(role)));
        }
    }
    return palette;
}

struct Measured {
    QString what;
    double contrast = 0;
    bool faded = false;  // drawn at part opacity until hovered
};

double effectiveOpacity(const QQuickItem* item)
{
    double opacity = 1;
    for (; item != nullptr; item = item->parentItem()) {
        opacity *= item->opacity();
    }
    return opacity;
}

// The contrast of the text or symbol drawn in `area` of `image`: its background is the colour
// most of the area shows, and the text's colour the pixel that differs from it the most.
double contrastIn(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        best = std::max(best, AdaptiveColor::contrast(QColor(it.key()), QColor(background)));
    }
    return best;
}

// Every visible text and symbol under `root`, measured in `image`.
void measure(QQuickItem* root, const QImage& image, std::vector<Measured>& out)
{
    for (QQuickItem* item : root->childItems()) {
        if (!item->isVisible() || effectiveOpacity(item) < 0.01) {
            continue;
        }
        const bool isText = item->inherits("QQuickText") && !item->property("text").toString().isEmpty();
        const bool isSymbol = QByteArray(item->metaObject()->className()).contains("SymbolItem");
        if (isText || isSymbol) {
            QRectF rect = isText ? QRectF(0, 0, std::min(item->width(), item->property("contentWidth").toReal()),
                                          std::min(item->height(), item->property("contentHeight").toReal()))
                                 : item->boundingRect();
            if (isText) {
                // Where the text sits in its item along the width.
                const int alignment = item->property("horizontalAlignment").toInt();
                if (alignment == Qt::AlignHCenter) {
                    rect.moveLeft((item->width() - rect.width()) / 2);
                } else if (alignment == Qt::AlignRight) {
                    rect.moveLeft(item->width() - rect.width());
                }
            }
            const QRect area = item->mapRectToScene(rect).toAlignedRect().intersected(image.rect());
            if (area.width() > 2 && area.height() > 2) {
                const QString label = isText ? item->property("text").toString().left(30)
                                             : QStringLiteral("symbol ") + item->property("name").toString();
                out.push_back({label, contrastIn(image, area), effectiveOpacity(item) < 0.99});
            }
        }
        measure(item, image, out);
    }
}

struct PaletteCase {
    const char* name;
    std::function<QPalette()> palette;
};

}  // namespace

TEST(PaletteContrast, EveryTextAndSymbolOfTheListFooterAndSheetStandsOut)
{
    const PaletteCase palettes[] = {
        {"fusion-light", fusionLight},
        {"dark", darkPalette},
        {"breeze",
         [] {
             return kdePalette({QColor(239, 240, 241), QColor(35, 38, 41), QColor(255, 255, 255), QColor(35, 38, 41),
                                QColor(252, 252, 252), QColor(35, 38, 41), QColor(61, 174, 233), QColor(255, 255, 255)});
         }},
        {"breeze-dark",
         [] {
             return kdePalette({QColor(32, 35, 38), QColor(252, 252, 252), QColor(20, 22, 24), QColor(252, 252, 252),
                                QColor(41, 44, 48), QColor(252, 252, 252), QColor(61, 174, 233), QColor(252, 252, 252)});
         }},
        {"dark-without-placeholder", darkWithoutPlaceholder},
    };
    for (const PaletteCase& c : palettes) {
        SCOPED_TRACE(c.name);
        QuickHarness harness;
        QGuiApplication::setPalette(c.palette());
        harness.window().setColor(QGuiApplication::palette().color(QPalette::Window));
        harness.scanner().returns({
            port(3000, process(41, "node")),
            port(5432, process(52, "postgres")),
            port(6379, process(63, "docker-proxy", false, webDatabase())),
            port(22, process(1, "sshd", true)),
        });
        harness.appState().scanPorts();
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.appState().filteredPortCount() == 4; }));
        QQuickItem* panel = harness.load(QStringLiteral("MenuBarView"), {}, QStringLiteral("Tidewell.MenuBar"));
        ASSERT_NE(panel, nullptr);
        // The empty search shows its placeholder.
        harness.hoverAway();
        QuickHarness::settle();

        std::vector<std::pair<QString, std::vector<Measured>>> screens;
        const QImage list = harness.grab();
        harness.save(QStringLiteral("contrast-") + c.name + QStringLiteral("-list"));
        screens.push_back({QStringLiteral("list"), {}});
        measure(harness.window().contentItem(), list, screens.back().second);

        for (const char* tab : {"general", "display", "advanced"}) {
            panel->setProperty("showSettings", true);
            QObject* sheet = nullptr;
            ASSERT_TRUE(QuickHarness::waitFor([&] {
                sheet = harness.findObject(QStringLiteral("settingsView"));
                return sheet != nullptr && sheet->property("opened").toBool();
            }));
            sheet->setProperty("selectedTab", QString::fromLatin1(tab));
            QuickHarness::settle();
            const QImage picture = harness.grab();
            harness.save(QStringLiteral("contrast-") + c.name + QStringLiteral("-sheet-") + tab);
            screens.push_back({QStringLiteral("sheet ") + tab, {}});
            measure(qobject_cast<QQuickItem*>(sheet->property("contentItem").value<QObject*>()), picture,
                    screens.back().second);
            panel->setProperty("showSettings", false);
            ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.findObject(QStringLiteral("settingsView")) == nullptr; }));
        }

        for (const auto& [screen, measured] : screens) {
            EXPECT_GT(measured.size(), 5u) << screen.toStdString();
            double lowest = 21;
            for (const Measured& m : measured) {
                std::printf("%s | %s | %s | %.2f%s\n", c.name, qPrintable(screen), qPrintable(m.what), m.contrast,
                            m.faded ? " (until hovered)" : "");
                if (m.faded) {
                    continue;
                }
                lowest = std::min(lowest, m.contrast);
                EXPECT_GE(m.contrast, 3.0) << screen.toStdString() << ": " << m.what.toStdString();
            }
            std::printf("%s | %s | lowest %.2f\n", c.name, qPrintable(screen), lowest);
        }
    }
}
