#pragma once

#include <QGuiApplication>
#include <QPainterPath>
#include <QPalette>
#include <QRectF>
#include <QString>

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

// The tools that have a drawn icon, in the order of the choice.
enum class DrawnIconKind {
    python, docker, postgreSQL, mongoDB, redis, mySQL, nginx, git, npm, java, kubernetes,
    apache, elasticsearch, kafka, rabbitMQ, go, rust, ruby, php, yarn, gradle, maven,
};

// One drawn icon: the tool it stands for and the edge it is built with. A plain value; what
// it looks like is a row of data in DrawnIcons.cpp.
class AnyDrawnIcon {
public:
    AnyDrawnIcon(DrawnIconKind kind, qreal size) : kind_(kind), size_(size) {}

    DrawnIconKind kind() const { return kind_; }
    // The icon's name, "PythonIcon" to "MavenIcon".
    QString typeName() const;
    qreal size() const { return size_; }

    void paint(QPainter& painter, const QRectF& frame,
               const QPalette& palette = QGuiApplication::palette()) const;

private:
    DrawnIconKind kind_;
    qreal size_;
};

// The icons by name, for building one: `PythonIcon{size}` is the Python icon of that edge.
template <DrawnIconKind Kind>
struct NamedDrawnIcon {
    qreal size = 0;
    operator AnyDrawnIcon() const { return AnyDrawnIcon(Kind, size); }  // NOLINT: implicit on purpose
};

using PythonIcon = NamedDrawnIcon<DrawnIconKind::python>;
using DockerIcon = NamedDrawnIcon<DrawnIconKind::docker>;
using PostgreSQLIcon = NamedDrawnIcon<DrawnIconKind::postgreSQL>;
using MongoDBIcon = NamedDrawnIcon<DrawnIconKind::mongoDB>;
using RedisIcon = NamedDrawnIcon<DrawnIconKind::redis>;
using MySQLIcon = NamedDrawnIcon<DrawnIconKind::mySQL>;
using NginxIcon = NamedDrawnIcon<DrawnIconKind::nginx>;
using GitIcon = NamedDrawnIcon<DrawnIconKind::git>;
using NPMIcon = NamedDrawnIcon<DrawnIconKind::npm>;
using JavaIcon = NamedDrawnIcon<DrawnIconKind::java>;
using KubernetesIcon = NamedDrawnIcon<DrawnIconKind::kubernetes>;
using ApacheIcon = NamedDrawnIcon<DrawnIconKind::apache>;
using ElasticsearchIcon = NamedDrawnIcon<DrawnIconKind::elasticsearch>;
using KafkaIcon = NamedDrawnIcon<DrawnIconKind::kafka>;
using RabbitMQIcon = NamedDrawnIcon<DrawnIconKind::rabbitMQ>;
using GoIcon = NamedDrawnIcon<DrawnIconKind::go>;
using RustIcon = NamedDrawnIcon<DrawnIconKind::rust>;
using RubyIcon = NamedDrawnIcon<DrawnIconKind::ruby>;
using PHPIcon = NamedDrawnIcon<DrawnIconKind::php>;
using YarnIcon = NamedDrawnIcon<DrawnIconKind::yarn>;
using GradleIcon = NamedDrawnIcon<DrawnIconKind::gradle>;
using MavenIcon = NamedDrawnIcon<DrawnIconKind::maven>;

}  // namespace tidewell
