#pragma once

#include <QColor>
#include <QImage>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace tidewell {

// Named symbols drawn like text. Each name the program uses (such as "star.fill" or
// "arrow.triangle.branch") stands for one glyph of the embedded Material Design Icons font,
// which is drawn at a given pixel size in a given colour. An unknown name draws nothing and
// gives no image, so a caller can fall back to something else.
//
// The font is embedded as a Qt resource and registered once, on first use, from the GUI
// thread.
class Symbols {
public:
    Symbols() = delete;

    // Every symbol name the program knows, in no particular order.
    static QStringList names();

    // True when `name` is a known symbol name.
    static bool contains(const QString& name);

    // The font codepoint that draws `name`, or nothing for an unknown name.
    static std::optional<char32_t> codepoint(const QString& name);

    // The icon-font name of the glyph that draws `name` ("star", "source-branch"), or an
    // empty text for an unknown name.
    static QString glyphName(const QString& name);

    // The embedded font at `pixelSize`. Invalid when the font could not be loaded.
    static QRawFont rawFont(qreal pixelSize);

    // The family name under which the embedded font is registered with the font database
    // (for widgets that show a symbol as text), or an empty text when it could not be loaded.
    static QString fontFamily();

    // A square, transparent image of `pixelSize` device-independent pixels holding the
    // symbol in `color`, at the given device pixel ratio. A null image for an unknown name.
    static QImage image(const QString& name, int pixelSize, const QColor& color,
                        qreal devicePixelRatio = 1.0);

    // Draws the symbol centred in `rect`: its square glyph box is `pixelSize` on each side.
    // Returns false, drawing nothing, for an unknown name.
    static bool paint(QPainter& painter, const QRectF& rect, const QString& name,
                      qreal pixelSize, const QColor& color);
};

}  // namespace tidewell
