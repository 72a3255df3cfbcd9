/*
 * Pixel helpers for the icon tests: one paints into a transparent, antialiased ARGB32 image, one
 * compares colours per channel with alpha included, and one counts matching pixels in a rectangle.
 */
#include "IconPixels.h"

#include <QPainter>

#include <cstdlib>

namespace tidewell::test {

QImage renderToImage(const QSize& size, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // The painter is ended before returning so all painting has reached the image.
    painter.end();
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance
           && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

int countPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test)
{
    int count = 0;
    // Clipping to the image lets callers pass areas partly off the image; an area wholly outside
    // counts 0.
    const QRect clipped = area.intersected(image.rect());
    // QRect's bottom and right are inclusive, hence the <= bounds.
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (test(image.pixelColor(x, y))) {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace tidewell::test
