#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

#include <functional>

class QPainter;

namespace tidewell::test {

// A transparent image of `size` pixels with `draw` run on it (antialiased).
QImage renderToImage(const QSize& size, const std::function<void(QPainter&)>& draw);

// Whether two colours are within `tolerance` in each channel (alpha included).
bool near(const QColor& a, const QColor& b, int tolerance = 3);

// Number of pixels inside `area` for which `test` holds.
int countPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test);

}  // namespace tidewell::test
