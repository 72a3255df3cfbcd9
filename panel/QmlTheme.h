/*
 * Declares the QObject that QML sees as its Theme singleton. Each font, colour, metric and
 * animation value is a property, backed either by a static getter or by a private member. Fonts,
 * metrics and animation values are CONSTANT. Every colour-dependent property shares the single
 * NOTIFY signal paletteChanged, which the protected event filter emits.
 */
#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tidewell {

// The design constants of Theme for QML, as the singleton `Theme` of Tidewell.Panel. Fonts and
// metrics never change; the colours are resolved for the application's palette and change,
// all together, when the palette does (light and dark appearance).
class QmlTheme : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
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

    Q_PROPERTY(qreal spacing2 MEMBER spacing2 CONSTANT)
    Q_PROPERTY(qreal spacing4 MEMBER spacing4 CONSTANT)
    Q_PROPERTY(qreal spacing6 MEMBER spacing6 CONSTANT)
    Q_PROPERTY(qreal spacing8 MEMBER spacing8 CONSTANT)
    Q_PROPERTY(qreal spacing12 MEMBER spacing12 CONSTANT)
    Q_PROPERTY(qreal detailIconSize MEMBER detailIconSize CONSTANT)
    Q_PROPERTY(qreal buttonIconSize MEMBER buttonIconSize CONSTANT)
    Q_PROPERTY(qreal processIconSize MEMBER processIconSize CONSTANT)
    Q_PROPERTY(qreal badgeHeight MEMBER badgeHeight CONSTANT)
    Q_PROPERTY(qreal badgeHorizontalPadding MEMBER badgeHorizontalPadding CONSTANT)
    Q_PROPERTY(qreal badgeVerticalPadding MEMBER badgeVerticalPadding CONSTANT)
    Q_PROPERTY(qreal badgeCornerRadius MEMBER badgeCornerRadius CONSTANT)
    Q_PROPERTY(qreal rowMinHeight MEMBER rowMinHeight CONSTANT)
    Q_PROPERTY(qreal rowDividerHeight MEMBER rowDividerHeight CONSTANT)
    // The row's hover and selection animation: duration in milliseconds and the easing curve
    // (for a NumberAnimation/ColorAnimation's `easing`).
    Q_PROPERTY(int rowHoverDuration READ rowHoverDuration CONSTANT)
    Q_PROPERTY(QEasingCurve rowHoverEasing READ rowHoverEasing CONSTANT)
    // The standard ease-in-out curve, for the other animations the views name by duration.
    Q_PROPERTY(QEasingCurve easeInOut READ easeInOut CONSTANT)

public:
    // The QML engine needs this default constructor to build the singleton. The instance it builds
    // is the one that installs the palette filter.
    explicit QmlTheme(QObject* parent = nullptr);

    // The getters are static, so C++ code can call them without the singleton. The properties call
    // them through the instance.
    static QFont portNumberFont();
    static QFont portLabelFont();
    static QFont processNameFont();
    static QFont imageNameFont();
    static QFont detailFont();
    static QFont badgeFont();
    static QFont badgeIconFont();
    static QFont titleFont();
    static QFont subtitleFont();
    static QFont filterLabelFont();

    // These values depend on the application palette, so their properties are not CONSTANT and are
    // re-read on paletteChanged.
    static bool isDark();
    static QColor accentColor();
    static QColor primaryTextColor();
    static QColor secondaryTextColor();
    // Tertiary text and separator colours have no Theme entry; their getters build them from
    // AdaptiveColor::primary().
    static QColor tertiaryTextColor();
    static QColor separatorColor();
    static QColor dockerColor();
    static QColor systemColor();
    static QColor favoriteColor();
    static QColor frontendColor();
    static QColor backendColor();
    static QColor databaseColor();
    static QColor messageQueueColor();
    static QColor cacheColor();
    static QColor proxyColor();
    static QColor otherColor();
    static QColor windowBackground();
    static QColor controlBackground();
    static QColor rowHoverBackground();
    static QColor rowSelectionBackground();
    static QColor readyColor();
    static QColor destructiveColor();
    // Named colours for views that want a hue rather than a role.
    static QColor green();
    static QColor orange();
    static QColor red();

    // A duration in milliseconds, read from Theme::rowHoverAnimation().
    static int rowHoverDuration();
    static QEasingCurve rowHoverEasing();
    static QEasingCurve easeInOut();

signals:
    // The one change signal for every colour property and isDark. Emitting it makes QML
    // re-evaluate all of them together.
    void paletteChanged();

protected:
    // Installed on the application object by the constructor, and only turns the palette event
    // into paletteChanged.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Copies of Theme's metrics, set once in the constructor and exposed as CONSTANT MEMBER
    // properties.
    qreal spacing2;
    qreal spacing4;
    qreal spacing6;
    qreal spacing8;
    qreal spacing12;
    qreal detailIconSize;
    qreal buttonIconSize;
    qreal processIconSize;
    qreal badgeHeight;
    qreal badgeHorizontalPadding;
    qreal badgeVerticalPadding;
    qreal badgeCornerRadius;
    qreal rowMinHeight;
    qreal rowDividerHeight;
};

}  // namespace tidewell
