/*
 * Makes the Theme constants readable from QML. The constructor copies the metrics into members
 * that back the MEMBER properties, and the font getters forward to Theme. Colour getters resolve
 * their AdaptiveColor each time they are read. An event filter on the application object turns
 * ApplicationPaletteChange into paletteChanged. Every colour property and isDark notify on that
 * one signal, so QML bindings read them again after the palette changes.
 */
#include "panel/QmlTheme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#include "panel/Theme.h"

namespace tidewell {

// A MEMBER property needs a data member to point at, so each metric is copied here from Theme's
// constexpr value. Nothing writes these members again, which fits their CONSTANT flag.
QmlTheme::QmlTheme(QObject* parent)
    : QObject(parent),
      spacing2(Theme::spacing2),
      spacing4(Theme::spacing4),
      spacing6(Theme::spacing6),
      spacing8(Theme::spacing8),
      spacing12(Theme::spacing12),
      detailIconSize(Theme::detailIconSize),
      buttonIconSize(Theme::buttonIconSize),
      processIconSize(Theme::processIconSize),
      badgeHeight(Theme::badgeHeight),
      badgeHorizontalPadding(Theme::badgeHorizontalPadding),
      badgeVerticalPadding(Theme::badgeVerticalPadding),
      badgeCornerRadius(Theme::badgeCornerRadius),
      rowMinHeight(Theme::rowMinHeight),
      rowDividerHeight(Theme::rowDividerHeight)
{
    // The application object announces a new palette to itself; every colour depends on it.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // If no application object exists yet, no filter is installed, and paletteChanged is never
        // emitted for this instance.
        app->installEventFilter(this);
    }
}

bool QmlTheme::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application object, so this only sees events sent to the application
    // itself. The check on watched also guards against the filter being installed elsewhere.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        emit paletteChanged();
    }
    // The base implementation returns false, so the palette event still reaches the application
    // and any other filters.
    return QObject::eventFilter(watched, event);
}

// Theme returns a reference to its built-once font, and returning QFont by value hands QML a copy.
QFont QmlTheme::portNumberFont() { return Theme::portNumberFont(); }
QFont QmlTheme::portLabelFont() { return Theme::portLabelFont(); }
QFont QmlTheme::processNameFont() { return Theme::processNameFont(); }
QFont QmlTheme::imageNameFont() { return Theme::imageNameFont(); }
QFont QmlTheme::detailFont() { return Theme::detailFont(); }
QFont QmlTheme::badgeFont() { return Theme::badgeFont(); }
QFont QmlTheme::badgeIconFont() { return Theme::badgeIconFont(); }
QFont QmlTheme::titleFont() { return Theme::titleFont(); }
QFont QmlTheme::subtitleFont() { return Theme::subtitleFont(); }
QFont QmlTheme::filterLabelFont() { return Theme::filterLabelFont(); }

// Reads the application palette at call time, so the answer changes along with the palette that
// paletteChanged announces.
bool QmlTheme::isDark() { return AdaptiveColor::isDark(QGuiApplication::palette()); }
// Nothing is cached here: each read calls resolve() again, so a re-read after paletteChanged gets
// whatever resolve() yields for the new palette.
QColor QmlTheme::accentColor() { return Theme::accentColor().resolve(); }
QColor QmlTheme::primaryTextColor() { return Theme::primaryTextColor().resolve(); }
QColor QmlTheme::secondaryTextColor() { return Theme::secondaryTextColor().resolve(); }
// Dimmer than the secondary colour: the primary text colour at a quarter opacity.
QColor QmlTheme::tertiaryTextColor() { return AdaptiveColor::primary().opacity(0.25).resolve(); }
// Thin dividers between the panel's sections and inside a row.
QColor QmlTheme::separatorColor() { return AdaptiveColor::primary().opacity(isDark() ? 0.16 : 0.12).resolve(); }
QColor QmlTheme::dockerColor() { return Theme::dockerColor().resolve(); }
QColor QmlTheme::systemColor() { return Theme::systemColor().resolve(); }
QColor QmlTheme::favoriteColor() { return Theme::favoriteColor().resolve(); }
QColor QmlTheme::frontendColor() { return Theme::frontendColor().resolve(); }
QColor QmlTheme::backendColor() { return Theme::backendColor().resolve(); }
QColor QmlTheme::databaseColor() { return Theme::databaseColor().resolve(); }
QColor QmlTheme::messageQueueColor() { return Theme::messageQueueColor().resolve(); }
QColor QmlTheme::cacheColor() { return Theme::cacheColor().resolve(); }
QColor QmlTheme::proxyColor() { return Theme::proxyColor().resolve(); }
QColor QmlTheme::otherColor() { return Theme::otherColor().resolve(); }
QColor QmlTheme::windowBackground() { return Theme::windowBackground().resolve(); }
QColor QmlTheme::controlBackground() { return Theme::controlBackground().resolve(); }
QColor QmlTheme::rowHoverBackground() { return Theme::rowHoverBackground().resolve(); }
QColor QmlTheme::rowSelectionBackground() { return Theme::rowSelectionBackground().resolve(); }
QColor QmlTheme::readyColor() { return Theme::readyColor().resolve(); }
QColor QmlTheme::destructiveColor() { return Theme::destructiveColor().resolve(); }
// These three come straight from AdaptiveColor rather than through a Theme entry.
QColor QmlTheme::green() { return AdaptiveColor::green().resolve(); }
QColor QmlTheme::orange() { return AdaptiveColor::orange().resolve(); }
QColor QmlTheme::red() { return AdaptiveColor::red().resolve(); }

// Duration and easing both come from the one Theme::Animation built by rowHoverAnimation().
int QmlTheme::rowHoverDuration() { return Theme::rowHoverAnimation().durationMs; }
QEasingCurve QmlTheme::rowHoverEasing() { return Theme::rowHoverAnimation().easing; }
// Returns exactly the same curve as rowHoverEasing.
QEasingCurve QmlTheme::easeInOut() { return Theme::rowHoverAnimation().easing; }

}  // namespace tidewell
