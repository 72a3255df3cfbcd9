#include "panel/DrawnIcons.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>

#include "panel/AdaptiveColor.h"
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
                     const QString& symbol, const QColor& glyph = Qt::white, qreal rotation = 0)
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

// The shared look of NginxIcon and GoIcon: letters at `size` × 0.35 on a tile whose red is 0.
void paintTwoLetterIcon(QPainter& painter, const QRectF& frame, qreal size, qreal green,
                        qreal blue, const QString& letters, FontDesign design)
{
    paintTextIcon(painter, frame, size, rgb(0, green, blue), letters, 0.35, design);
}

// The shared look of YarnIcon and MavenIcon: one bold rounded letter at `size` × 0.5.
void paintLetterIcon(QPainter& painter, const QRectF& frame, qreal size, qreal red, qreal green,
                     qreal blue, const QString& letter)
{
    paintTextIcon(painter, frame, size, rgb(red, green, blue), letter, 0.5, FontDesign::rounded);
}

}  // namespace

QPainterPath iconTilePath(const QRectF& frame, qreal size)
{
    QPainterPath path;
    path.addRoundedRect(frame, size * 0.2, size * 0.2);
    return path;
}

void PythonIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintSymbolIcon(painter, frame, size,
                    diagonalGradient(frame, rgb(0.22, 0.44, 0.64), rgb(0.98, 0.82, 0.24)),
                    u"chevron.left.forwardslash.chevron.right"_s);
}

void DockerIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintSymbolIcon(painter, frame, size, rgb(0.13, 0.59, 0.95), u"shippingbox.fill"_s);
}

void PostgreSQLIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintSymbolIcon(painter, frame, size, rgb(0.2, 0.4, 0.6), u"elephant.fill"_s);
}

void MongoDBIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintSymbolIcon(painter, frame, size, rgb(0.29, 0.62, 0.26), u"leaf.fill"_s);
}

void RedisIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintTile(painter, frame, size, rgb(0.85, 0.17, 0.12));
    // Three white bars stacked 1 pixel apart, centred on the tile. At the smallest sizes the
    // fixed spacing makes the stack taller than the tile; it is cut at the frame.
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

void MySQLIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintSymbolIcon(painter, frame, size, rgb(0, 0.46, 0.54), u"cylinder.fill"_s);
}

void NginxIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintTwoLetterIcon(painter, frame, size, 0.6, 0.31, u"NX"_s, FontDesign::monospaced);
}

void GitIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    // The branch symbol turned a quarter anticlockwise; the tile stays as it is.
    paintSymbolIcon(painter, frame, size, rgb(0.95, 0.29, 0.14), u"arrow.triangle.branch"_s,
                    Qt::white, -90);
}

void NPMIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintTextIcon(painter, frame, size, rgb(0.8, 0.14, 0.14), u"npm"_s, 0.3,
                  FontDesign::monospaced);
}

void JavaIcon::paint(QPainter& painter, const QRectF& frame, const QPalette& palette) const
{
    paintSymbolIcon(painter, frame, size,
                    diagonalGradient(frame, AdaptiveColor::orange().resolve(palette),
                                     AdaptiveColor::red().resolve(palette)),
                    u"cup.and.saucer.fill"_s);
}

void KubernetesIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintSymbolIcon(painter, frame, size, rgb(0.19, 0.44, 0.91), u"helm"_s);
}

void ApacheIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintSymbolIcon(painter, frame, size, rgb(0.82, 0.24, 0.31), u"bird.fill"_s);
}

void ElasticsearchIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintSymbolIcon(painter, frame, size,
                    diagonalGradient(frame, rgb(0.98, 0.71, 0.26), rgb(0, 0.73, 0.66)),
                    u"magnifyingglass.circle.fill"_s);
}

void KafkaIcon::paint(QPainter& painter, const QRectF& frame, const QPalette& palette) const
{
    paintTextIcon(painter, frame, size, AdaptiveColor::black().resolve(palette), u"K"_s, 0.5,
                  FontDesign::rounded);
}

void RabbitMQIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintSymbolIcon(painter, frame, size, rgb(1, 0.4, 0), u"hare.fill"_s);
}

void GoIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintTwoLetterIcon(painter, frame, size, 0.68, 0.84, u"GO"_s, FontDesign::rounded);
}

void RustIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintSymbolIcon(painter, frame, size, rgb(0.87, 0.33, 0.13), u"gearshape.fill"_s);
}

void RubyIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintSymbolIcon(painter, frame, size, rgb(0.8, 0.07, 0.16), u"diamond.fill"_s);
}

void PHPIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintTextIcon(painter, frame, size, rgb(0.47, 0.48, 0.68), u"PHP"_s, 0.3, FontDesign::rounded);
}

void YarnIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintLetterIcon(painter, frame, size, 0.15, 0.47, 0.67, u"Y"_s);
}

void GradleIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    // The one icon whose glyph is not white.
    paintSymbolIcon(painter, frame, size, rgb(0.01, 0.18, 0.24), u"elephant.fill"_s,
                    rgb(0.07, 0.87, 0.84));
}

void MavenIcon::paint(QPainter& painter, const QRectF& frame, const QPalette&) const
{
    paintLetterIcon(painter, frame, size, 0.78, 0.24, 0.15, u"M"_s);
}

}  // namespace tidewell
