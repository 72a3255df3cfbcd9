#include "base/AdaptiveColor.h"

#include <QGuiApplication>

namespace tidewell {

AdaptiveColor::AdaptiveColor(QRgb light, QRgb dark) : source_(Source::named), light_(light), dark_(dark) {}

AdaptiveColor::AdaptiveColor(QPalette::ColorRole role) : source_(Source::palette), role_(role) {}

AdaptiveColor AdaptiveColor::blue() { return {qRgb(0, 122, 255), qRgb(10, 132, 255)}; }
AdaptiveColor AdaptiveColor::green() { return {qRgb(52, 199, 89), qRgb(48, 209, 88)}; }
AdaptiveColor AdaptiveColor::orange() { return {qRgb(255, 149, 0), qRgb(255, 159, 10)}; }
AdaptiveColor AdaptiveColor::red() { return {qRgb(255, 59, 48), qRgb(255, 69, 58)}; }
AdaptiveColor AdaptiveColor::purple() { return {qRgb(175, 82, 222), qRgb(191, 90, 242)}; }
AdaptiveColor AdaptiveColor::pink() { return {qRgb(255, 45, 85), qRgb(255, 55, 95)}; }
AdaptiveColor AdaptiveColor::indigo() { return {qRgb(88, 86, 214), qRgb(94, 92, 230)}; }
AdaptiveColor AdaptiveColor::yellow() { return {qRgb(255, 204, 0), qRgb(255, 214, 10)}; }
AdaptiveColor AdaptiveColor::cyan() { return {qRgb(50, 173, 230), qRgb(100, 210, 255)}; }
AdaptiveColor AdaptiveColor::gray() { return {qRgb(142, 142, 147), qRgb(142, 142, 147)}; }
AdaptiveColor AdaptiveColor::black() { return {qRgb(0, 0, 0), qRgb(0, 0, 0)}; }

AdaptiveColor AdaptiveColor::primary() { return AdaptiveColor(QPalette::WindowText); }
AdaptiveColor AdaptiveColor::secondary() { return AdaptiveColor(QPalette::PlaceholderText); }
AdaptiveColor AdaptiveColor::accent() { return AdaptiveColor(QPalette::Highlight); }
AdaptiveColor AdaptiveColor::windowBackground() { return AdaptiveColor(QPalette::Window); }
AdaptiveColor AdaptiveColor::controlBackground() { return AdaptiveColor(QPalette::Base); }

AdaptiveColor AdaptiveColor::opacity(qreal opacity) const
{
    AdaptiveColor result = *this;
    result.opacity_ = opacity_ * qBound(0.0, opacity, 1.0);
    return result;
}

bool AdaptiveColor::isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor AdaptiveColor::resolve(const QPalette& palette) const
{
    QColor color;
    if (source_ == Source::palette) {
        color = palette.color(role_);
    } else {
        color = QColor::fromRgb(isDark(palette) ? dark_ : light_);
    }
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity_));
    return color;
}

QColor AdaptiveColor::resolve() const
{
    return resolve(QGuiApplication::palette());
}

}  // namespace tidewell
