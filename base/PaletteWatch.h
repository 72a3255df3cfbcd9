#pragma once

#include <QObject>

namespace tidewell {

// Tells whatever draws with the application palette outside QML's bindings that the palette has
// changed (a switch between the light and dark appearance), so that it draws again. Qt announces
// a new application palette only as an event to the application object; this is the one object
// that watches for it, however many items listen.
//
//     connect(&PaletteWatch::instance(), &PaletteWatch::changed, item, [item] { item->update(); });
//
// GUI thread only; made on first use, once the application object exists.
class PaletteWatch : public QObject {
    Q_OBJECT

public:
    static PaletteWatch& instance();

signals:
    // The application palette is a new one; QGuiApplication::palette() already gives it.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PaletteWatch();
};

}  // namespace tidewell
