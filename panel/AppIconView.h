#pragma once

#include <QMetaObject>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace tidewell {

class Workspace;

// The desktop's icon for a file, as the QML type `AppIconView` of Tidewell.Panel: the icon of
// the installed application that the executable at `path` belongs to, stretched to a square of
// `size` pixels with corners rounded by 6; nothing for an executable of no application.
//
//     AppIconView { path: "/usr/bin/code"; size: 32 }
//
// Its icons come from Workspace::current() as it is when the view is made. It draws again when
// the workspace announces new icons (once the desktop entries are read).
class AppIconView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(qreal size READ iconSize WRITE setIconSize NOTIFY iconSizeChanged)

public:
    explicit AppIconView(QQuickItem* parent = nullptr);

    const QString& path() const { return path_; }
    void setPath(const QString& path);
    qreal iconSize() const { return size_; }
    void setIconSize(qreal size);

    void paint(QPainter* painter) override;

signals:
    void pathChanged();
    void iconSizeChanged();

private:
    QString path_;
    qreal size_ = 32;
};

}  // namespace tidewell
