#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QGuiApplication>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

namespace tidewell {

// The panel's design constants: fonts, colours, spacings, sizes and one animation, for C++ and,
// as the singleton `Theme` of Tidewell.Base, for QML. Sizes are in device-independent pixels
// and font sizes are pixel sizes. Fonts and metrics never change; a colour is resolved for a
// palette (the application's unless one is given), and QML's colours change, all together,
// when the application's palette does (light and dark appearance).
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QFont portNumberFont READ portNumberFont CONSTANT)
    Q_PROPERTY(QFont portLabelFont READ portLabelFont CONSTANT)
    Q_PROPERTY(QFont processNameFont READ processNameFont CONSTANT)
    Q_PROPERTY(QFont imageNameFont READ imageNameFont CONSTANT)
    Q_PROPERTY(QFont detailFont READ detailFont CONSTANT)
    Q_PROPERTY(QFont badgeFont READ badgeFont CONSTANT)
    Q_PROPERTY(QFont badgeIconFont READ badgeIconFont CONSTANT)
    Q_PROPERTY(QFont titleFont READ titleFont CONSTANT)
    Q_PROPERTY(QFont subtitleFont READ subtitleFont CONSTANT)
    Q_PROPERTY(QFont filterLabelFont READ filterLabelFont CONSTANT)

    Q_PROPERTY(bool isDark READ isDark NOTIFY paletteChanged)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor accentFillColor READ accentFillColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor primaryTextColor READ primaryTextColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor tertiaryTextColor READ tertiaryTextColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor separatorColor READ separatorColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor dockerColor READ dockerColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor systemColor READ systemColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor favoriteColor READ favoriteColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor frontendColor READ frontendColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor backendColor READ backendColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor databaseColor READ databaseColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor messageQueueColor READ messageQueueColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor cacheColor READ cacheColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor proxyColor READ proxyColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor otherColor READ otherColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor controlBackground READ controlBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor rowHoverBackground READ rowHoverBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor rowSelectionBackground READ rowSelectionBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor readyColor READ readyColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor destructiveColor READ destructiveColor NOTIFY paletteChanged)
    // The standard named colours, for views that name a colour directly.
    Q_PROPERTY(QColor green READ green NOTIFY paletteChanged)
    Q_PROPERTY(QColor orange READ orange NOTIFY paletteChanged)
    Q_PROPERTY(QColor red READ red NOTIFY paletteChanged)

    Q_PROPERTY(qreal spacing2 READ spacing2 CONSTANT)
    Q_PROPERTY(qreal spacing4 READ spacing4 CONSTANT)
    Q_PROPERTY(qreal spacing6 READ spacing6 CONSTANT)
    Q_PROPERTY(qreal spacing8 READ spacing8 CONSTANT)
    Q_PROPERTY(qreal spacing12 READ spacing12 CONSTANT)
    Q_PROPERTY(qreal detailIconSize READ detailIconSize CONSTANT)
    Q_PROPERTY(qreal buttonIconSize READ buttonIconSize CONSTANT)
    Q_PROPERTY(qreal processIconSize READ processIconSize CONSTANT)
    Q_PROPERTY(qreal badgeHeight READ badgeHeight CONSTANT)
    Q_PROPERTY(qreal badgeHorizontalPadding READ badgeHorizontalPadding CONSTANT)
    Q_PROPERTY(qreal badgeVerticalPadding READ badgeVerticalPadding CONSTANT)
    Q_PROPERTY(qreal badgeCornerRadius READ badgeCornerRadius CONSTANT)
    Q_PROPERTY(qreal rowMinHeight READ rowMinHeight CONSTANT)
    Q_PROPERTY(qreal rowDividerHeight READ rowDividerHeight CONSTANT)
    // The row's hover and selection animation: duration in milliseconds and the easing curve
    // (for a NumberAnimation/ColorAnimation's `easing`).
    Q_PROPERTY(int rowHoverDuration READ rowHoverDuration CONSTANT)
    Q_PROPERTY(QEasingCurve rowHoverEasing READ rowHoverEasing CONSTANT)
    // The standard ease-in-out curve, for the other animations the views name by duration.
    Q_PROPERTY(QEasingCurve easeInOut READ easeInOut CONSTANT)
    // What an animation that fades an item in aims at, in place of 1 (an item's opacity stops
    // at 1). The software scene graph takes an opacity within 1e-5 of the one it drew last as
    // unchanged, so an eased fade whose last frame before the end lands that close to 1 would
    // leave the item drawn one colour level too light. Aimed past 1, the fade reaches 1 while
    // it still moves, and its frames before that are far from 1.
    Q_PROPERTY(qreal fadeInTarget READ fadeInTarget CONSTANT)

public:
    explicit Theme(QObject* parent = nullptr);

    // Fonts.
    static QFont portNumberFont();   // 20, semibold
    static QFont portLabelFont();    // 8, medium
    static QFont processNameFont();  // 13, medium
    static QFont imageNameFont();    // 11
    static QFont detailFont();       // caption: 10
    static QFont badgeFont();        // 10, medium
    static QFont badgeIconFont();    // 10
    static QFont titleFont();        // headline: 13, bold
    static QFont subtitleFont();     // caption: 10
    static QFont filterLabelFont();  // 11

    // Colours, resolved for `palette`. The accent and the named colours that views draw text and
    // symbols in are made readable on the window and control backgrounds (see
    // AdaptiveColor::readableOn); the fills behind white text go through fillBehindWhite().
    static bool isDark(const QPalette& palette = QGuiApplication::palette());
    static QColor accentColor(const QPalette& palette = QGuiApplication::palette());
    // The accent as the fill of a switched-on control or a default button, behind white text.
    static QColor accentFillColor(const QPalette& palette = QGuiApplication::palette());
    static QColor primaryTextColor(const QPalette& palette = QGuiApplication::palette());
    static QColor secondaryTextColor(const QPalette& palette = QGuiApplication::palette());
    // Dimmer than the secondary colour: the primary text colour at a quarter opacity.
    static QColor tertiaryTextColor(const QPalette& palette = QGuiApplication::palette());
    // Thin dividers between the panel's sections and inside a row.
    static QColor separatorColor(const QPalette& palette = QGuiApplication::palette());
    static QColor dockerColor(const QPalette& palette = QGuiApplication::palette());
    static QColor systemColor(const QPalette& palette = QGuiApplication::palette());
    static QColor favoriteColor(const QPalette& palette = QGuiApplication::palette());
    static QColor frontendColor(const QPalette& palette = QGuiApplication::palette());
    static QColor backendColor(const QPalette& palette = QGuiApplication::palette());
    static QColor databaseColor(const QPalette& palette = QGuiApplication::palette());
    static QColor messageQueueColor(const QPalette& palette = QGuiApplication::palette());
    static QColor cacheColor(const QPalette& palette = QGuiApplication::palette());
    static QColor proxyColor(const QPalette& palette = QGuiApplication::palette());
    static QColor otherColor(const QPalette& palette = QGuiApplication::palette());
    static QColor windowBackground(const QPalette& palette = QGuiApplication::palette());
    static QColor controlBackground(const QPalette& palette = QGuiApplication::palette());
    static QColor rowHoverBackground(const QPalette& palette = QGuiApplication::palette());
    static QColor rowSelectionBackground(const QPalette& palette = QGuiApplication::palette());
    static QColor readyColor(const QPalette& palette = QGuiApplication::palette());
    static QColor destructiveColor(const QPalette& palette = QGuiApplication::palette());
    static QColor green(const QPalette& palette = QGuiApplication::palette());
    static QColor orange(const QPalette& palette = QGuiApplication::palette());
    static QColor red(const QPalette& palette = QGuiApplication::palette());

    // Metrics.
    static constexpr qreal spacing2() { return 2; }
    static constexpr qreal spacing4() { return 4; }
    static constexpr qreal spacing6() { return 6; }
    static constexpr qreal spacing8() { return 8; }
    static constexpr qreal spacing12() { return 12; }
    static constexpr qreal detailIconSize() { return 10; }
    static constexpr qreal buttonIconSize() { return 14; }
    static constexpr qreal processIconSize() { return 32; }
    static constexpr qreal badgeHeight() { return 18; }
    static constexpr qreal badgeHorizontalPadding() { return 6; }
    static constexpr qreal badgeVerticalPadding() { return 2; }
    static constexpr qreal badgeCornerRadius() { return 4; }
    static constexpr qreal rowMinHeight() { return 52; }
    static constexpr qreal rowDividerHeight() { return 35; }

    // Animation of a row's hover and selection background: ease-in-out over 0.1 seconds.
    static int rowHoverDuration() { return 100; }
    static QEasingCurve rowHoverEasing() { return easeInOut(); }
    // The standard ease-in-out timing curve, the one a refresh's change takes (AppState).
    static QEasingCurve easeInOut();
    static constexpr qreal fadeInTarget() { return 1.01; }

    // `fill` as the background of white text and symbols (a badge): darkened only as far as
    // white stays readable on it.
    Q_INVOKABLE static QColor fillBehindWhite(const QColor& fill);

signals:
    void paletteChanged();
};

}  // namespace tidewell
