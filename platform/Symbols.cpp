/*
 * Maps the program's symbol names to glyphs of an icon font embedded as a Qt resource, and draws
 * them as filled outlines. A static table of name, glyph name and codepoint feeds a hash index
 * built on first lookup, which contains(), codepoint() and glyphName() read. The font's bytes are
 * read and registered with the font database once per process; each thread then builds its own
 * QRawFont from those bytes and keeps its own cache of glyph outlines scaled to a pixel size of 1.
 * paint() looks up the codepoint, takes the cached outline, scales it to the requested size about
 * the rectangle's centre and fills it; image() runs paint() on a transparent square image.
 */
#include "platform/Symbols.h"

#include <QByteArray>
#include <QFile>
#include <QFontDatabase>
#include <QTransform>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <vector>

namespace tidewell {

using namespace Qt::StringLiterals;

namespace {

// When this resource cannot be opened, loadedFont() reports it on stderr and every font-backed
// call gives an invalid font, an empty family or no glyph.
const QString kFontResource = u":/tidewell/fonts/materialdesignicons-webfont.ttf"_s;

struct SymbolGlyph {
    QString name;       // the program's symbol name
    QString glyphName;  // the icon font's name for the glyph
    char32_t codepoint;
};

// The glyph chosen for each symbol name: the one that says the same thing to the reader. A
// name ending in ".fill" takes a filled glyph, and the same name without it the outline form
// of that glyph where the font has both ("x" and "x-outline"). Codepoints are those of
// Material Design Icons 7.4.47, the version the build pins.
const std::vector<SymbolGlyph>& glyphTable()
{
    // Each name must appear once: glyphIndex() inserts by name, so a repeated name would replace
    // the earlier entry. Several names may share one glyph, as "cylinder" and "cylinder.split.1x2"
    // do.
    static const std::vector<SymbolGlyph> table = {
        {u"network.badge.shield.half.filled"_s, u"security-network"_s, 0xF0484},
        {u"network"_s, u"lan"_s, 0xF0317},
        {u"arrow.clockwise"_s, u"refresh"_s, 0xF0450},
        {u"gearshape"_s, u"cog-outline"_s, 0xF08BB},
        {u"gearshape.fill"_s, u"cog"_s, 0xF0493},
        {u"xmark.circle"_s, u"close-circle-outline"_s, 0xF015A},
        {u"xmark.circle.fill"_s, u"close-circle"_s, 0xF0159},
        {u"magnifyingglass"_s, u"magnify"_s, 0xF0349},
        {u"shield.fill"_s, u"shield"_s, 0xF0498},
        {u"star"_s, u"star-outline"_s, 0xF04D2},
        {u"star.fill"_s, u"star"_s, 0xF04CE},
        {u"arrow.up.arrow.down"_s, u"swap-vertical"_s, 0xF04E2},
        {u"circle.fill"_s, u"circle"_s, 0xF0765},
        {u"network.slash"_s, u"lan-disconnect"_s, 0xF0319},
        {u"globe"_s, u"web"_s, 0xF059F},
        {u"server.rack"_s, u"server"_s, 0xF048B},
        {u"cylinder.split.1x2"_s, u"database-outline"_s, 0xF1632},
        {u"cylinder.split.1x2.fill"_s, u"database"_s, 0xF01BC},
        {u"cylinder"_s, u"database-outline"_s, 0xF1632},
        {u"cylinder.fill"_s, u"database"_s, 0xF01BC},
        {u"envelope.badge"_s, u"email-mark-as-unread"_s, 0xF0B92},
        {u"memorychip"_s, u"memory"_s, 0xF035B},
        {u"memorychip.fill"_s, u"chip"_s, 0xF061A},
        {u"arrow.triangle.2.circlepath"_s, u"sync"_s, 0xF04E6},
        {u"ellipsis.circle"_s, u"dots-horizontal-circle-outline"_s, 0xF0B8D},
        {u"shippingbox"_s, u"cube-outline"_s, 0xF01A7},
        {u"shippingbox.fill"_s, u"cube"_s, 0xF01A6},
        {u"doc.on.doc"_s, u"content-copy"_s, 0xF018F},
        {u"app.dashed"_s, u"select"_s, 0xF0485},
        {u"number.square"_s, u"pound-box-outline"_s, 0xF117F},
        {u"person"_s, u"account-outline"_s, 0xF0013},
        {u"stop.circle.fill"_s, u"stop-circle"_s, 0xF0666},
        {u"envelope"_s, u"email-outline"_s, 0xF01F0},
        {u"exclamationmark.circle.fill"_s, u"alert-circle"_s, 0xF0028},
        {u"checkmark.circle.fill"_s, u"check-circle"_s, 0xF05E0},
        {u"checkmark"_s, u"check"_s, 0xF012C},
        {u"arrow.down.circle.fill"_s, u"arrow-down-circle"_s, 0xF0CDB},
        {u"terminal.fill"_s, u"console"_s, 0xF018D},
        {u"chevron.left.forwardslash.chevron.right"_s, u"xml"_s, 0xF05C0},
        {u"chevron.left.slash.chevron.right"_s, u"xml"_s, 0xF05C0},
        {u"cup.and.saucer.fill"_s, u"coffee"_s, 0xF0176},
        {u"diamond.fill"_s, u"diamond-stone"_s, 0xF01C8},
        {u"ellipsis.curlybraces"_s, u"code-json"_s, 0xF0626},
        {u"hare.fill"_s, u"rabbit"_s, 0xF0907},
        {u"hare"_s, u"rabbit-variant-outline"_s, 0xF1A62},
        {u"square.grid.2x2.fill"_s, u"view-grid"_s, 0xF0570},
        {u"magnifyingglass.circle.fill"_s, u"magnify-scan"_s, 0xF1276},
        {u"circle.hexagongrid.fill"_s, u"hexagon-multiple"_s, 0xF06E1},
        {u"globe.badge.chevron.backward"_s, u"earth-arrow-left"_s, 0xF1C88},
        {u"pawprint.fill"_s, u"paw"_s, 0xF03E9},
        {u"phone.fill"_s, u"phone"_s, 0xF03F2},
        {u"elephant.fill"_s, u"elephant"_s, 0xF07C6},
        {u"bird.fill"_s, u"bird"_s, 0xF15C6},
        {u"cube.box.fill"_s, u"package"_s, 0xF03D3},
        {u"circle.grid.cross.fill"_s, u"dots-circle"_s, 0xF1978},
        {u"cube.transparent.fill"_s, u"cube"_s, 0xF01A6},
        {u"bolt.fill"_s, u"lightning-bolt"_s, 0xF140B},
        {u"arrow.right.square.fill"_s, u"arrow-right-box"_s, 0xF06C2},
        {u"triangle.fill"_s, u"triangle"_s, 0xF0536},
        {u"atom"_s, u"atom"_s, 0xF0768},
        {u"v.square.fill"_s, u"alpha-v-box"_s, 0xF0B1D},
        {u"a.square.fill"_s, u"alpha-a-box"_s, 0xF0B08},
        {u"arrow.triangle.branch"_s, u"source-branch"_s, 0xF062C},
        {u"paperplane.fill"_s, u"send"_s, 0xF048A},
        {u"helm"_s, u"ship-wheel"_s, 0xF0833},
        {u"cube.fill"_s, u"cube"_s, 0xF01A6},
        {u"lightbulb.fill"_s, u"lightbulb"_s, 0xF0335},
        {u"globe.desk.fill"_s, u"earth-box"_s, 0xF06CD},
        {u"pyramid.fill"_s, u"pyramid"_s, 0xF1952},
        {u"text.cursor"_s, u"cursor-text"_s, 0xF05E7},
        {u"keyboard.fill"_s, u"keyboard"_s, 0xF030C},
        {u"command.square.fill"_s, u"apple-keyboard-command"_s, 0xF0633},
        {u"chart.xyaxis.line"_s, u"chart-line"_s, 0xF012A},
        {u"flame.fill"_s, u"fire"_s, 0xF0238},
        {u"key.fill"_s, u"key"_s, 0xF0306},
        {u"lock.shield.fill"_s, u"shield-lock"_s, 0xF099D},
        {u"building.2.fill"_s, u"office-building"_s, 0xF0991},
        {u"message.fill"_s, u"message"_s, 0xF0361},
        {u"gamecontroller.fill"_s, u"controller"_s, 0xF02B4},
        {u"video.fill"_s, u"video"_s, 0xF0567},
        {u"person.3.fill"_s, u"account-group"_s, 0xF0849},
        {u"globe.americas.fill"_s, u"earth"_s, 0xF01E7},
        {u"flame"_s, u"fire-circle"_s, 0xF1807},
        {u"safari.fill"_s, u"compass"_s, 0xF018B},
        {u"globe.europe.africa.fill"_s, u"earth"_s, 0xF01E7},
        {u"shield.lefthalf.filled"_s, u"shield-half-full"_s, 0xF0780},
        {u"arrow.triangle.merge"_s, u"source-merge"_s, 0xF062D},
        {u"arrow.triangle.pull"_s, u"source-pull"_s, 0xF04C2},
        {u"leaf.fill"_s, u"leaf"_s, 0xF032A},
    };
    // The table is built once and never changed, so pointers to its elements stay valid for the
    // life of the program.
    return table;
}

const QHash<QString, const SymbolGlyph*>& glyphIndex()
{
    // The lambda runs once, on the first lookup from any thread; the hash points into glyphTable()
    // instead of copying its entries.
    static const QHash<QString, const SymbolGlyph*> index = [] {
        QHash<QString, const SymbolGlyph*> result;
        for (const SymbolGlyph& glyph : glyphTable()) {
            result.insert(glyph.name, &glyph);
        }
        return result;
    }();
    return index;
}

// The bytes are kept as well as the family, because every thread later builds its own QRawFont
// from them.
struct LoadedFont {
    QByteArray data;
    QString family;
};

// Reads the embedded font once and registers it with the font database.
const LoadedFont& loadedFont()
{
    // The result is kept even when loading fails, so a missing resource is reported once and never
    // retried.
    static const LoadedFont font = [] {
        LoadedFont result;
        QFile file(kFontResource);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "Symbols: the embedded symbol font is missing\n");
            return result;
        }
        result.data = file.readAll();
        // A negative id means registration failed: the family stays empty, but the bytes are still
        // kept, so rawFont() can be valid while fontFamily() is empty.
        const int id = QFontDatabase::addApplicationFontFromData(result.data);
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) {
                result.family = families.first();
            }
        }
        return result;
    }();
    return font;
}

// QRawFont is not meant to be shared between threads, so each thread keeps its own.
QRawFont baseRawFont()
{
    // The size given here only starts the font; rawFont() sets the size it needs on each call.
    thread_local QRawFont font = [] {
        const LoadedFont& loaded = loadedFont();
        return loaded.data.isEmpty() ? QRawFont() : QRawFont(loaded.data, 16.0);
    }();
    return font;
}

// The outline of the glyph for `codepoint` at a pixel size of 1, its box centred on the origin
// (the font draws every glyph inside a square box that runs from the ascent above the baseline
// to the descent below it), or an empty path when the font lacks it. Each glyph is taken once,
// at a large size so that hinting leaves no trace, and scaled for every paint.
const QPainterPath& unitGlyph(char32_t codepoint)
{
    // Example: with an ascent of 448 and a descent of 64, the box is 512 high; moving y by 448 −
    // 256 = 192 puts the glyph's top (−448) at −256 and its bottom (64) at 256, and scaling by
    // 1/512 gives −0.5 to 0.5.
    constexpr qreal kOutlineSize = 512;
    // Missing glyphs are cached too, as empty paths, so a codepoint the font lacks is looked up
    // only once per thread.
    thread_local QHash<char32_t, QPainterPath> outlines;
    auto found = outlines.constFind(codepoint);
    if (found == outlines.cend()) {
        QPainterPath path;
        const QRawFont font = Symbols::rawFont(kOutlineSize);
        if (font.isValid()) {
            const char32_t ucs4[] = {codepoint};
            const QList<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(ucs4, 1));
            // Glyph index 0 is the font's missing-glyph shape; it is treated as no glyph rather
            // than drawn.
            if (!glyphs.isEmpty() && glyphs.first() != 0) {
                const qreal boxHeight = font.ascent() + font.descent();
                path = font.pathForGlyph(glyphs.first());
                path.translate(-boxHeight / 2.0, font.ascent() - boxHeight / 2.0);
                path = QTransform::fromScale(1.0 / kOutlineSize, 1.0 / kOutlineSize).map(path);
            }
        }
        // The returned reference should be used before the next call on the same thread, since a
        // later insert can rearrange the hash; paint() uses it at once.
        found = outlines.insert(codepoint, path);
    }
    return *found;
}

}  // namespace

// The list follows the table's order, although callers are told not to rely on any order.
QStringList Symbols::names()
{
    QStringList result;
    result.reserve(static_cast<qsizetype>(glyphTable().size()));
    for (const SymbolGlyph& glyph : glyphTable()) {
        result.append(glyph.name);
    }
    return result;
}

bool Symbols::contains(const QString& name)
{
    return glyphIndex().contains(name);
}

std::optional<char32_t> Symbols::codepoint(const QString& name)
{
    // Passing nullptr as the default makes an unknown name give null rather than a default-built
    // entry.
    const SymbolGlyph* glyph = glyphIndex().value(name, nullptr);
    if (glyph == nullptr) {
        return std::nullopt;
    }
    return glyph->codepoint;
}

QString Symbols::glyphName(const QString& name)
{
    const SymbolGlyph* glyph = glyphIndex().value(name, nullptr);
    return glyph == nullptr ? QString() : glyph->glyphName;
}

QRawFont Symbols::rawFont(qreal pixelSize)
{
    // baseRawFont() returns a separate object, so the size set here does not carry over to the
    // thread's base font or to other calls.
    QRawFont font = baseRawFont();
    if (font.isValid()) {
        font.setPixelSize(pixelSize);
    }
    return font;
}

QString Symbols::fontFamily()
{
    return loadedFont().family;
}

QImage Symbols::image(const QString& name, int pixelSize, const QColor& color,
                      qreal devicePixelRatio)
{
    // Checked here so that an unknown name gives a null image, as callers expect, rather than a
    // blank one.
    if (!contains(name) || pixelSize <= 0 || devicePixelRatio <= 0) {
        return {};
    }
    // Example: a pixelSize of 16 at a ratio of 1.5 gives 24 device pixels; at a ratio of 0.01 it
    // rounds to 0, and qMax raises it to 1.
    const int edge = qMax(1, qRound(pixelSize * devicePixelRatio));
    QImage result(edge, edge, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    // The result of paint() is not checked: a known name whose glyph the font lacks gives a
    // transparent image, not a null one.
    paint(painter, QRectF(0, 0, pixelSize, pixelSize), name, pixelSize, color);
    return result;
}

bool Symbols::paint(QPainter& painter, const QRectF& rect, const QString& name, qreal pixelSize,
                    const QColor& color)
{
    const std::optional<char32_t> point = codepoint(name);
    // The negated comparison also rejects a NaN size, since a NaN is never greater than 0.
    if (!point || !(pixelSize > 0)) {
        return false;
    }
    const QPainterPath& glyph = unitGlyph(*point);
    if (glyph.isEmpty()) {
        return false;
    }
    // Translating first and then scaling maps each point as centre + pixelSize × point. Example:
    // size 18 in the rect (0, 0, 18, 18) turns the unit box −0.5..0.5 into 0..18. Only the rect's
    // centre is used, not its size.
    QTransform transform;
    transform.translate(rect.center().x(), rect.center().y());
    transform.scale(pixelSize, pixelSize);
    // Saving and restoring keeps the antialiasing hint set here out of the caller's painter, which
    // outlinedIcon() uses for nine layers in a row.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(transform.map(glyph), color);
    painter.restore();
    return true;
}

}  // namespace tidewell
