#include "base/PaletteWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace tidewell {

PaletteWatch& PaletteWatch::instance()
{
    // A child of the application object, so that it goes with it and its filter never outlives it;
    // a later application object gets a watch of its own.
    static QPointer<PaletteWatch> watch;
    if (watch.isNull()) {
        watch = new PaletteWatch();
    }
    return *watch;
}

PaletteWatch::PaletteWatch() : QObject(QCoreApplication::instance())
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

bool PaletteWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()) {
        emit changed();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tidewell
