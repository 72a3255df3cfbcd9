#pragma once

#include <QGuiApplication>
#include <QPainterPath>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

// The drawn process icons: one small square icon for each well-known developer tool, drawn
// from primitives as a rounded tile in the tool's colour or gradient with a glyph on it (a
// symbol, a few letters, or three bars). Each icon is built with its edge `size`; every
// proportion is a fraction of it. `paint` fills the offered `frame` with the tile (so a frame
// wider than high gives a wide tile) and centres the glyph on it. Colours that follow the
// appearance are resolved against `palette`.
namespace tidewell {

// The tile's outline for an icon of edge `size` filling `frame`: corner radius `size` × 0.2.
QPainterPath iconTilePath(const QRectF& frame, qreal size);

#define TIDEWELL_DRAWN_ICON(Type)                                                         \
    struct Type {                                                                         \
        static constexpr const char* typeName = #Type;                                    \
        qreal size = 0;                                                                   \
        void paint(QPainter& painter, const QRectF& frame,                                \
                   const QPalette& palette = QGuiApplication::palette()) const;           \
    };

TIDEWELL_DRAWN_ICON(PythonIcon)
TIDEWELL_DRAWN_ICON(DockerIcon)
TIDEWELL_DRAWN_ICON(PostgreSQLIcon)
TIDEWELL_DRAWN_ICON(MongoDBIcon)
TIDEWELL_DRAWN_ICON(RedisIcon)
TIDEWELL_DRAWN_ICON(MySQLIcon)
TIDEWELL_DRAWN_ICON(NginxIcon)
TIDEWELL_DRAWN_ICON(GitIcon)
TIDEWELL_DRAWN_ICON(NPMIcon)
TIDEWELL_DRAWN_ICON(JavaIcon)
TIDEWELL_DRAWN_ICON(KubernetesIcon)
TIDEWELL_DRAWN_ICON(ApacheIcon)
TIDEWELL_DRAWN_ICON(ElasticsearchIcon)
TIDEWELL_DRAWN_ICON(KafkaIcon)
TIDEWELL_DRAWN_ICON(RabbitMQIcon)
TIDEWELL_DRAWN_ICON(GoIcon)
TIDEWELL_DRAWN_ICON(RustIcon)
TIDEWELL_DRAWN_ICON(RubyIcon)
TIDEWELL_DRAWN_ICON(PHPIcon)
TIDEWELL_DRAWN_ICON(YarnIcon)
TIDEWELL_DRAWN_ICON(GradleIcon)
TIDEWELL_DRAWN_ICON(MavenIcon)

#undef TIDEWELL_DRAWN_ICON

// Any one of the drawn icons, behind one type.
class AnyDrawnIcon {
public:
    template <typename Icon>
    AnyDrawnIcon(Icon icon)  // NOLINT: implicit on purpose, like the icon types themselves
        : typeName_(QString::fromLatin1(Icon::typeName)),
          size_(icon.size),
          paint_([icon](QPainter& painter, const QRectF& frame, const QPalette& palette) {
              icon.paint(painter, frame, palette);
          })
    {
    }

    // The icon type's name, "PythonIcon" to "MavenIcon".
    const QString& typeName() const { return typeName_; }
    qreal size() const { return size_; }

    void paint(QPainter& painter, const QRectF& frame,
               const QPalette& palette = QGuiApplication::palette()) const
    {
        paint_(painter, frame, palette);
    }

private:
    QString typeName_;
    qreal size_;
    std::function<void(QPainter&, const QRectF&, const QPalette&)> paint_;
};

}  // namespace tidewell
