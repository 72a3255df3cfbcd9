#include "panel/DrawnIcons.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>

#include <array>
#include <utility>

#include "base/AdaptiveColor.h"
#include "platform/Symbols.h"

namespace tidewell {

using namespace Qt::StringLiterals;

namespace {

enum class FontDesign { rounded, monospaced };

QColor rgb(qreal red, qreal green, qreal blue)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue));
}

// A gradient from the frame's top-left corner to its bottom-right corner.
QBrush diagonalGradient(const QRectF& frame, const QColor& from, const QColor& to)
{
    QLinearGradient gradient(frame.topLeft(), frame.bottomRight());
    gradient.setColorAt(0.0, from);
    gradient.setColorAt(1.0, to);
    return QBrush(gradient);
}

void paintTile(QPainter& painter, const QRectF& frame, qreal size, const QBrush& tile)
{
    painter.fillPath(iconTilePath(frame, size), tile);
}

// A tile with a symbol at `size` × 0.5 on it, turned by `rotation` degrees (clockwise for
// positive values) about its centre.
void paintSymbolIcon(QPainter& painter, const QRectF& frame, qreal size, const QBrush& tile,
                     const QString& symbol, const QColor& glyph, qreal rotation)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintTile(painter, frame, size, tile);
    const qreal glyphSize = size * 0.5;
    painter.translate(frame.center());
    painter.rotate(rotation);
    Symbols::paint(painter, QRectF(-glyphSize / 2, -glyphSize / 2, glyphSize, glyphSize), symbol,
                   glyphSize, glyph);
    painter.restore();
}

// The outline of `text` in bold, 1 pixel high, its line box centred on the origin. Shaping the
// text is the costly part of a lettered icon, so each text is shaped once per font (at a large
// size, so that fractional sizes scale down exactly).
QPainterPath unitTextOutline(const QString& text, FontDesign design)
{
    constexpr int kOutlineSize = 200;
    QFont font = design == FontDesign::monospaced
                     ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                     : QGuiApplication::font();
    font.setPixelSize(kOutlineSize);
    font.setBold(true);
    thread_local QHash<QString, QPainterPath> outlines;
    const QString key = font.key() + u'\n' + text;
    auto found = outlines.constFind(key);
    if (found == outlines.cend()) {
        const QFontMetricsF metrics(font);
        QPainterPath outline;
        outline.addText(QPointF(-metrics.horizontalAdvance(text) / 2.0,
                                (metrics.ascent() - metrics.descent()) / 2.0),
                        font, text);
        found = outlines.insert(key, QTransform::fromScale(1.0 / kOutlineSize, 1.0 / kOutlineSize)
                                         .map(outline));
    }
    return *found;
}

// Draws `text` in white bold at `pixelSize`, its line box centred on `center`.
void paintCentredText(QPainter& painter, const QPointF& center, const QString& text,
                      qreal pixelSize, FontDesign design)
{
    QTransform transform;
    transform.translate(center.x(), center.y());
    transform.scale(pixelSize, pixelSize);
    painter.fillPath(transform.map(unitTextOutline(text, design)), Qt::white);
}

void paintTextIcon(QPainter& painter, const QRectF& frame, qreal size, const QBrush& tile,
                   const QString& text, qreal factor, FontDesign design)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintTile(painter, frame, size, tile);
    paintCentredText(painter, frame.center(), text, size * factor, design);
    painter.restore();
}

// Three white bars stacked 1 pixel apart, centred on the tile. At the smallest sizes the fixed
// spacing makes the stack taller than the tile; it is cut at the frame.
void paintBarsIcon(QPainter& painter, const QRectF& frame, qreal size, const QBrush& tile)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintTile(painter, frame, size, tile);
    painter.setClipRect(frame, Qt::IntersectClip);
    const qreal barWidth = size * 0.4;
    const qreal barHeight = size * 0.08;
    const qreal spacing = 1;
    const qreal stackHeight = 3 * barHeight + 2 * spacing;
    qreal top = frame.center().y() - stackHeight / 2;
    for (int bar = 0; bar < 3; ++bar) {
        QPainterPath path;
        path.addRoundedRect(QRectF(frame.center().x() - barWidth / 2, top, barWidth, barHeight), 1, 1);
        painter.fillPath(path, Qt::white);
        top += barHeight + spacing;
    }
    painter.restore();
}

// A tile colour: a fixed one, or a named colour that follows the appearance.
struct Shade {
    QColor fixed;
    AdaptiveColor (*named)() = nullptr;

    bool isSet() const { return fixed.isValid() || named != nullptr; }
    QColor resolve(const QPalette& palette) const { return named != nullptr ? named().resolve(palette) : fixed; }
};

Shade shade(qreal red, qreal green, qreal blue)
{
    return Shade{rgb(red, green, blue)};
}

enum class Glyph { symbol, letters, bars };

// What one icon looks like. The tile is `tile`, or a diagonal gradient from it to `tileEnd`.
// A symbol is drawn at `size` × 0.5 in `glyphColor`, turned by `rotation` degrees (clockwise
// for positive values); letters are white bold at `size` × `textFactor`.
struct Look {
    QString typeName;
    Shade tile;
    Shade tileEnd;
    Glyph glyph;
    QString symbolOrText;
    qreal textFactor = 0;
    FontDesign design = FontDesign::rounded;
    QColor glyphColor = Qt::white;
    qreal rotation = 0;
};

Look symbolLook(QString typeName, Shade tile, QString symbol, Shade tileEnd = {})
{
    return Look{std::move(typeName), tile, tileEnd, Glyph::symbol, std::move(symbol)};
}

Look lettersLook(QString typeName, Shade tile, QString text, qreal factor, FontDesign design)
{
    return Look{std::move(typeName), tile, {}, Glyph::letters, std::move(text), factor, design};
}

// One row for each DrawnIconKind, in its order.
const std::array<Look, 22>& looks()
{
    static const std::array<Look, 22> table = [] {
        Look git = symbolLook(u"GitIcon"_s, shade(0.95, 0.29, 0.14), u"arrow.triangle.branch"_s);
        git.rotation = -90;  // the branch turned a quarter anticlockwise; the tile stays
        Look gradle = symbolLook(u"GradleIcon"_s, shade(0.01, 0.18, 0.24), u"elephant.fill"_s);
        gradle.glyphColor = rgb(0.07, 0.87, 0.84);  // the one glyph that is not white
        return std::array<Look, 22>{
            symbolLook(u"PythonIcon"_s, shade(0.22, 0.44, 0.64), u"chevron.left.forwardslash.chevron.right"_s,
                       shade(0.98, 0.82, 0.24)),
            symbolLook(u"DockerIcon"_s, shade(0.13, 0.59, 0.95), u"shippingbox.fill"_s),
            symbolLook(u"PostgreSQLIcon"_s, shade(0.2, 0.4, 0.6), u"elephant.fill"_s),
            symbolLook(u"MongoDBIcon"_s, shade(0.29, 0.62, 0.26), u"leaf.fill"_s),
            Look{u"RedisIcon"_s, shade(0.85, 0.17, 0.12), {}, Glyph::bars, {}},
            symbolLook(u"MySQLIcon"_s, shade(0, 0.46, 0.54), u"cylinder.fill"_s),
            lettersLook(u"NginxIcon"_s, shade(0, 0.6, 0.31), u"NX"_s, 0.35, FontDesign::monospaced),
            git,
            lettersLook(u"NPMIcon"_s, shade(0.8, 0.14, 0.14), u"npm"_s, 0.3, FontDesign::monospaced),
            symbolLook(u"JavaIcon"_s, Shade{{}, &AdaptiveColor::orange}, u"cup.and.saucer.fill"_s,
                       Shade{{}, &AdaptiveColor::red}),
            symbolLook(u"KubernetesIcon"_s, shade(0.19, 0.44, 0.91), u"helm"_s),
            symbolLook(u"ApacheIcon"_s, shade(0.82, 0.24, 0.31), u"bird.fill"_s),
            symbolLook(u"ElasticsearchIcon"_s, shade(0.98, 0.71, 0.26), u"magnifyingglass.circle.fill"_s,
                       shade(0, 0.73, 0.66)),
            lettersLook(u"KafkaIcon"_s, Shade{{}, &AdaptiveColor::black}, u"K"_s, 0.5, FontDesign::rounded),
            symbolLook(u"RabbitMQIcon"_s, shade(1, 0.4, 0), u"hare.fill"_s),
            lettersLook(u"GoIcon"_s, shade(0, 0.68, 0.84), u"GO"_s, 0.35, FontDesign::rounded),
            symbolLook(u"RustIcon"_s, shade(0.87, 0.33, 0.13), u"gearshape.fill"_s),
            symbolLook(u"RubyIcon"_s, shade(0.8, 0.07, 0.16), u"diamond.fill"_s),
            lettersLook(u"PHPIcon"_s, shade(0.47, 0.48, 0.68), u"PHP"_s, 0.3, FontDesign::rounded),
            lettersLook(u"YarnIcon"_s, shade(0.15, 0.47, 0.67), u"Y"_s, 0.5, FontDesign::rounded),
            gradle,
            lettersLook(u"MavenIcon"_s, shade(0.78, 0.24, 0.15), u"M"_s, 0.5, FontDesign::rounded),
        };
    }();
    return table;
}

const Look& lookOf(DrawnIconKind kind)
{
    return looks()[static_cast<std::size_t>(kind)];
}

}  // namespace

QPainterPath iconTilePath(const QRectF& frame, qreal size)
{
    QPainterPath path;
    path.addRoundedRect(frame, size * 0.2, size * 0.2);
    return path;
}

QString AnyDrawnIcon::typeName() const
{
    return lookOf(kind_).typeName;
}

void AnyDrawnIcon::paint(QPainter& painter, const QRectF& frame, const QPalette& palette) const
{
    const Look& look = lookOf(kind_);
    const QColor from = look.tile.resolve(palette);
    const QBrush tile = look.tileEnd.isSet() ? diagonalGradient(frame, from, look.tileEnd.resolve(palette))
                                             : QBrush(from);
    switch (look.glyph) {
    case Glyph::symbol:
        paintSymbolIcon(painter, frame, size_, tile, look.symbolOrText, look.glyphColor, look.rotation);
        break;
    case Glyph::letters:
        paintTextIcon(painter, frame, size_, tile, look.symbolOrText, look.textFactor, look.design);
        break;
    case Glyph::bars:
        paintBarsIcon(painter, frame, size_, tile);
        break;
    }
}

}  // namespace tidewell
