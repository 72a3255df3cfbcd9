/*
 * Checks the Symbols table, which maps the program's symbol names to glyphs of an icon font. Every
 * name the screens use must have a codepoint that the font draws and that agrees with the font's
 * own scss name map, and the table must hold no other names. Further cases compare filled and
 * plain names by glyph name and by summed alpha. Others check that unknown names and sizes that
 * are not positive draw nothing, and check an image's size, colour and centring. A last case
 * paints every name into a gallery image to be looked over.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>

#include <limits>

#include "platform/Symbols.h"

using namespace Qt::StringLiterals;
using tidewell::Symbols;

namespace {

// Every symbol name the program's screens use, by where they use it.
const QStringList& usedSymbolNames()
{
    // Built once on the first call. The list may repeat a name, since the tests compare it with
    // the table only as a set.
    static const QStringList names = {
        // status item, header, About page
        u"network.badge.shield.half.filled"_s, u"network"_s, u"arrow.clockwise"_s,
        u"gearshape"_s, u"xmark.circle"_s, u"envelope"_s, u"exclamationmark.circle.fill"_s,
        u"checkmark.circle.fill"_s, u"arrow.down.circle.fill"_s,
        // settings checkboxes
        u"checkmark"_s,
        // search, filters, footer, empty state
        u"magnifyingglass"_s, u"xmark.circle.fill"_s, u"shield.fill"_s, u"star"_s,
        u"arrow.up.arrow.down"_s, u"circle.fill"_s, u"network.slash"_s,
        // category headers
        u"globe"_s, u"server.rack"_s, u"cylinder.split.1x2"_s, u"envelope.badge"_s,
        u"memorychip"_s, u"arrow.triangle.2.circlepath"_s, u"ellipsis.circle"_s,
        u"shippingbox"_s,
        // rows and badges
        u"doc.on.doc"_s, u"app.dashed"_s, u"number.square"_s, u"person"_s, u"star.fill"_s,
        u"stop.circle.fill"_s,
        // drawn icons
        u"chevron.left.forwardslash.chevron.right"_s, u"shippingbox.fill"_s, u"elephant.fill"_s,
        u"leaf.fill"_s, u"cylinder.fill"_s, u"arrow.triangle.branch"_s,
        u"cup.and.saucer.fill"_s, u"helm"_s, u"bird.fill"_s, u"magnifyingglass.circle.fill"_s,
        u"hare.fill"_s, u"gearshape.fill"_s, u"diamond.fill"_s,
        // process-icon symbols and the default tile
        u"diamond.fill"_s, u"ellipsis.curlybraces"_s, u"square.grid.2x2.fill"_s,
        u"cylinder.split.1x2.fill"_s, u"memorychip.fill"_s, u"circle.hexagongrid.fill"_s,
        u"cylinder"_s, u"globe.badge.chevron.backward"_s, u"pawprint.fill"_s, u"phone.fill"_s,
        u"cube.box.fill"_s, u"circle.grid.cross.fill"_s, u"cube.transparent.fill"_s,
        u"bolt.fill"_s, u"arrow.right.square.fill"_s, u"triangle.fill"_s, u"atom"_s,
        u"v.square.fill"_s, u"a.square.fill"_s, u"hare"_s, u"paperplane.fill"_s,
        u"cube.fill"_s, u"chevron.left.slash.chevron.right"_s, u"lightbulb.fill"_s,
        u"globe.desk.fill"_s, u"pyramid.fill"_s, u"text.cursor"_s, u"keyboard.fill"_s,
        u"command.square.fill"_s, u"chart.xyaxis.line"_s, u"flame.fill"_s, u"key.fill"_s,
        u"lock.shield.fill"_s, u"building.2.fill"_s, u"message.fill"_s,
        u"gamecontroller.fill"_s, u"video.fill"_s, u"person.3.fill"_s,
        u"globe.americas.fill"_s, u"flame"_s, u"safari.fill"_s, u"globe.europe.africa.fill"_s,
        u"shield.lefthalf.filled"_s, u"arrow.triangle.merge"_s, u"arrow.triangle.pull"_s,
        u"terminal.fill"_s,
    };
    return names;
}

// The icon font's own name-to-codepoint map of the pinned version, as installed by setup.
QHash<QString, char32_t> pinnedGlyphMap()
{
    // Read from the dependency folder beside the source tree. When it cannot be opened, the map
    // comes back empty and each test that needs it stops at its size check.
    QFile file(QStringLiteral(TIDEWELL_TEST_SOURCE_DIR
                              "/../.deps/node_modules/@mdi/font/scss/_variables.scss"));
    QHash<QString, char32_t> map;
    if (!file.open(QIODevice::ReadOnly)) {
        return map;
    }
    // Each match is one line such as "abc-def": 1A2B, with an optional comma. Group 1 is the glyph
    // name and group 2 the hexadecimal codepoint, so that line maps "abc-def" to 0x1A2B.
    // MultilineOption lets ^ and $ match at every line.
    static const QRegularExpression entry(uR"re(^\s*"([a-z0-9-]+)":\s*([0-9A-F]+),?\s*$)re"_s,
                                          QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(file.readAll());
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // A later line with the same name replaces the earlier entry.
        map.insert(match.captured(1), match.captured(2).toUInt(nullptr, 16));
    }
    return map;
}

}  // namespace

TEST(Symbols, EveryUsedNameHasAGlyphOfThePinnedFont)
{
    const QRawFont font = Symbols::rawFont(16);
    ASSERT_TRUE(font.isValid());
    const QHash<QString, char32_t> pinned = pinnedGlyphMap();
    // A map this small means the file was not read or not parsed, so the test stops here instead
    // of failing once per name.
    ASSERT_GT(pinned.size(), 7000) << "the installed icon font's map could not be read";

    for (const QString& name : usedSymbolNames()) {
        SCOPED_TRACE(name.toStdString());
        const auto codepoint = Symbols::codepoint(name);
        ASSERT_TRUE(codepoint.has_value());
        // supportsCharacter takes a uint, hence the cast. In the next check, a glyph name missing
        // from the pinned map reads as 0 through QHash::value and so fails.
        EXPECT_TRUE(font.supportsCharacter(static_cast<uint>(*codepoint)));
        // The table's codepoint is the one the font's own map gives the chosen glyph.
        EXPECT_EQ(pinned.value(Symbols::glyphName(name)), *codepoint)
            << Symbols::glyphName(name).toStdString();
    }
    // The table holds nothing that no screen uses.
    const QStringList used = usedSymbolNames();
    const QStringList known = Symbols::names();
    // Comparing as sets ignores order and repeats, yet fails in either direction: a used name
    // missing from the table, or a table name no screen uses.
    EXPECT_EQ(QSet<QString>(used.begin(), used.end()), QSet<QString>(known.begin(), known.end()));
}

TEST(Symbols, FilledNamesDrawFilledGlyphsAndTheirPlainNamesOutlines)
{
    // The icon font names its two forms of a glyph "x" (filled) and "x-outline".
    const QHash<QString, char32_t> pinned = pinnedGlyphMap();
    ASSERT_GT(pinned.size(), 7000) << "the installed icon font's map could not be read";
    const QString outline = u"-outline"_s;
    const QString fill = u".fill"_s;

    // Only names ending in ".fill" are examined. If "x.fill" draws glyph "z-outline" and the font
    // also has "z", then the filled name draws the outline half of a pair, and the first check
    // fails.
    for (const QString& name : Symbols::names()) {
        if (!name.endsWith(fill)) {
            continue;
        }
        SCOPED_TRACE(name.toStdString());
        const QString glyph = Symbols::glyphName(name);
        EXPECT_FALSE(glyph.endsWith(outline) && pinned.contains(glyph.chopped(outline.size())))
            << glyph.toStdString() << " is the outline form";
        // The name without ".fill" draws the same glyph's outline form, where the font has both.
        const QString plain = name.chopped(fill.size());
        // A filled name with no plain counterpart in the table gets only the check above.
        if (!Symbols::contains(plain)) {
            continue;
        }
        const QString plainGlyph = Symbols::glyphName(plain);
        EXPECT_NE(plainGlyph, glyph) << "both draw " << glyph.toStdString();
        // Where the font has a "-outline" form of the filled glyph, the plain name must draw
        // exactly that form.
        if (pinned.contains(glyph + outline)) {
            EXPECT_EQ(plainGlyph.toStdString(), (glyph + outline).toStdString());
        }
        // The plain name's own glyph must not be the filled half of another pair: if
        // "plainGlyph-outline" exists, the plain name draws a filled form.
        EXPECT_FALSE(pinned.contains(plainGlyph + outline))
            << plain.toStdString() << " draws " << plainGlyph.toStdString() << ", the filled form";
    }
}

TEST(Symbols, FilledGlyphOfAPairCarriesMoreInk)
{
    // Where the font's names do not tell the forms apart, the filled one covers more of its box.
    // The font has no outline flame: plain "flame" draws the flame cut out of a disc, which
    // covers more, so that pair is left out.
    const auto ink = [](const QString& name) {
        // Alpha summed over a 64-pixel black rendering measures the ink. Each covered pixel adds
        // up to 255, so a solid shape outweighs its outline.
        const QImage image = Symbols::image(name, 64, Qt::black);
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                sum += qAlpha(image.pixel(x, y));
            }
        }
        return sum;
    };
    const QString fill = u".fill"_s;
    for (const QString& name : Symbols::names()) {
        // For "x.fill" the pair compared is "x.fill" against "x"; any other name yields an empty
        // plain name for the check below.
        const QString plain = name.endsWith(fill) ? name.chopped(fill.size()) : QString();
        if (!Symbols::contains(plain) || plain == u"flame"_s) {
            continue;
        }
        SCOPED_TRACE(name.toStdString());
        EXPECT_GT(ink(name), ink(plain)) << Symbols::glyphName(name).toStdString() << " against "
                                         << Symbols::glyphName(plain).toStdString();
    }
}

TEST(Symbols, UnknownNameDrawsNothing)
{
    EXPECT_FALSE(Symbols::contains(u"no.such.symbol"_s));
    EXPECT_FALSE(Symbols::codepoint(u"no.such.symbol"_s).has_value());
    EXPECT_TRUE(Symbols::image(u"no.such.symbol"_s, 16, Qt::black).isNull());
    EXPECT_TRUE(Symbols::image(u""_s, 16, Qt::black).isNull());

    // paint must report false for the unknown name. The canvas, cleared to transparent first, must
    // then keep alpha 0 in all 400 pixels.
    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    EXPECT_FALSE(Symbols::paint(painter, QRectF(0, 0, 20, 20), u"no.such.symbol"_s, 16, Qt::black));
    painter.end();
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            ASSERT_EQ(qAlpha(canvas.pixel(x, y)), 0);
        }
    }
}

TEST(Symbols, SizeThatIsNoPositiveNumberDrawsNothing)
{
    // Zero, negative and NaN sizes are paired with a name the table holds, so only the size can
    // make paint return false.
    for (const qreal size : {0.0, -4.0, std::numeric_limits<qreal>::quiet_NaN()}) {
        SCOPED_TRACE(size);
        QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        // The painter ends when it leaves scope, before the next canvas is made.
        QPainter painter(&canvas);
        EXPECT_FALSE(Symbols::paint(painter, QRectF(0, 0, 20, 20), u"circle.fill"_s, size, Qt::black));
    }
}

TEST(Symbols, ImageIsTheGlyphInItsColourCentredInItsBox)
{
    // The filled circle fills its box but for the font's margin: the centre is the colour,
    // the corners are clear, and it is as wide as it is high and centred both ways.
    const QImage image = Symbols::image(u"circle.fill"_s, 32, QColor(200, 30, 40));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(QColor(image.pixel(16, 16)), QColor(200, 30, 40));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(31, 31)), 0);

    // These are the bounds of the pixels more than half opaque. They start beyond the image so
    // that the first such pixel sets all four.
    int left = 32, right = -1, top = 32, bottom = -1;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (qAlpha(image.pixel(x, y)) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Margins on opposite sides must match: with left at 3, the right edge must be 28 give or take
    // one, since 31 - 28 = 3.
    EXPECT_NEAR(left, 31 - right, 1);
    EXPECT_NEAR(top, 31 - bottom, 1);
    // At least 20 of the 32 pixels wide, so the glyph fills most of its box.
    EXPECT_GE(right - left, 20);

    // At ratio 2 the image has twice the pixels each way, 64 by 64, and keeps 32 as its
    // device-independent size through the pixel ratio.
    const QImage sharp = Symbols::image(u"circle.fill"_s, 32, Qt::black, 2.0);
    EXPECT_EQ(sharp.size(), QSize(64, 64));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}

TEST(Symbols, GalleryForALookByEye)
{
    QStringList names = Symbols::names();
    names.sort();
    const int columns = 4;
    const int cellWidth = 300;
    const int cellHeight = 40;
    // Rounded-up division: 10 names in 4 columns take (10 + 3) / 4 = 3 rows.
    const int rows = static_cast<int>((names.size() + columns - 1) / columns);
    QImage gallery(columns * cellWidth, rows * cellHeight, QImage::Format_ARGB32_Premultiplied);
    gallery.fill(Qt::white);
    QPainter painter(&gallery);
    QFont label = painter.font();
    label.setPixelSize(10);
    painter.setFont(label);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const int x = static_cast<int>(i % columns) * cellWidth;
        const int y = static_cast<int>(i / columns) * cellHeight;
        // Each cell holds the glyph in a 32-pixel square inset by 4 pixels, with the symbol name
        // in the top half to its right and the glyph name below it in grey. paint must succeed for
        // every table name.
        EXPECT_TRUE(Symbols::paint(painter, QRectF(x + 4, y + 4, 32, 32), names[i], 32,
                                   QColor(30, 30, 30)));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x + 42, y, cellWidth - 44, cellHeight / 2.0),
                         Qt::AlignLeft | Qt::AlignBottom, names[i]);
        painter.setPen(Qt::darkGray);
        painter.drawText(QRectF(x + 42, y + cellHeight / 2.0, cellWidth - 44, cellHeight / 2.0),
                         Qt::AlignLeft | Qt::AlignTop, Symbols::glyphName(names[i]));
    }
    painter.end();
    // Written under the test build folder for a person to look over; the test checks only that
    // saving worked.
    EXPECT_TRUE(gallery.save(QStringLiteral(TIDEWELL_TEST_BINARY_DIR "/symbols-gallery.png")));
}
