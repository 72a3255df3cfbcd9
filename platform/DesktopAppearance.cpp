/*
 * Reads the desktop's colour-scheme preference from the settings portal and swaps the application
 * palette when the preference and the palette disagree. The constructor subscribes to
 * SettingChanged and sends one asynchronous Read. A late reply to that Read yields to any change
 * already heard. Both paths end in setColorScheme, which first restores any palette it put in
 * place and then judges the one left. restorePalette is also run on destruction, so the palette
 * taken over is given back.
 */
#include "platform/DesktopAppearance.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

#include <initializer_list>
#include <utility>

namespace tidewell {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

bool isDark(const QPalette& palette)
{
    // QColor lightness runs from 0 to 255. The dark palette's window (30, 30, 32) has lightness 31
    // and counts as dark; the light one's 246 counts as light.
    return palette.color(QPalette::Window).lightness() < 128;
}

// A palette with the given colours for every state, text dimmed when disabled, and the accent
// colours of `base`.
QPalette paletteOf(const QPalette& base, const std::initializer_list<std::pair<QPalette::ColorRole, QColor>>& roles)
{
    QPalette palette;
    for (const auto& [role, color] : roles) {
        palette.setColor(QPalette::All, role, color);
        if (role == QPalette::WindowText || role == QPalette::Text || role == QPalette::ButtonText) {
            QColor disabled = color;
            // Disabled text keeps its colour at about a third of its opacity: (235, 235, 240) is
            // drawn at alpha 89.
            disabled.setAlphaF(0.35f);
            palette.setColor(QPalette::Disabled, role, disabled);
        }
    }
    // Highlight colours are copied for each colour group from `base`, so the accent colour chosen
    // for the application survives the swap.
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, role, base.color(group, role));
        }
    }
    return palette;
}

}  // namespace

DesktopAppearance::DesktopAppearance(QObject* parent) : DesktopAppearance(QDBusConnection::sessionBus(), parent) {}

DesktopAppearance::DesktopAppearance(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus)
{
    if (!bus_.isConnected()) {
        // Nothing is connected or asked, so scheme_ stays noPreference and the palette is never
        // touched.
        return;  // no session bus: the palette decides
    }
    // Naming the service makes the bus connection take the signal only from the portal's owner.
    // (The slot's signature is written as Qt normalises it: QtDBus looks it up as written.)
    // QtDBus finds the slot's parameter types by name, which it knows only once registered.
    qRegisterMetaType<QDBusVariant>();
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QString,QString,QDBusVariant)));

    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    // The watcher is a child of this object, so it goes away with it if no reply ever comes;
    // otherwise deleteLater removes it once it has finished.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // No portal, or one without the setting: the palette decides.
        if (reply.isError() || heardChange_) {
            return;
        }
        setColorScheme(colorSchemeFrom(reply.value().variant()));
    });
}

DesktopAppearance::~DesktopAppearance()
{
    restorePalette();
}

DesktopAppearance::ColorScheme DesktopAppearance::colorSchemeFrom(const QVariant& value)
{
    // The portal's Read wraps the value in one variant more than the signal does.
    QVariant inner = value;
    // Unwraps any depth. A Read reply of variant(variant(uint 1)) ends as 1 and gives dark, and
    // the signal's single wrapping does too.
    while (inner.metaType() == QMetaType::fromType<QDBusVariant>()) {
        inner = inner.value<QDBusVariant>().variant();
    }
    // Only whole numbers count, so a text "1" states no preference.
    if (inner.metaType() != QMetaType::fromType<uint>() && inner.metaType() != QMetaType::fromType<int>()) {
        return ColorScheme::noPreference;
    }
    switch (inner.toInt()) {
    case 1:
        return ColorScheme::dark;
    case 2:
        return ColorScheme::light;
    default:
        return ColorScheme::noPreference;
    }
}

void DesktopAppearance::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The portal sends this signal for every setting it holds; only the colour scheme matters
    // here.
    if (group != appearanceGroup || key != colorSchemeKey) {
        return;
    }
    heardChange_ = true;
    setColorScheme(colorSchemeFrom(value.variant()));
}

void DesktopAppearance::setColorScheme(ColorScheme scheme)
{
    // A repeated preference changes nothing and emits no signal.
    if (scheme == scheme_) {
        return;
    }
    scheme_ = scheme;
    // Judged against the palette that is in force without Tidewell's own.
    restorePalette();
    if (scheme != ColorScheme::noPreference) {
        const QPalette current = QGuiApplication::palette();
        const bool wantsDark = scheme == ColorScheme::dark;
        if (isDark(current) != wantsDark) {
            previousPalette_ = current;
            // AA_SetPalette tells whether the application set its own palette, which decides what
            // restorePalette puts back.
            previousWasSet_ = QCoreApplication::testAttribute(Qt::AA_SetPalette);
            replaced_ = true;
            // `current` is passed as the base so that its highlight colours are kept.
            QGuiApplication::setPalette(wantsDark ? darkPalette(current) : lightPalette(current));
        }
    }
    // Emitted for every new preference, including noPreference and changes that left the palette
    // as it was.
    emit colorSchemeChanged();
}

void DesktopAppearance::restorePalette()
{
    if (!replaced_) {
        return;
    }
    // Cleared first, so a second call, as from the destructor, does nothing.
    replaced_ = false;
    // A palette the application had set itself comes back as it was; otherwise the application
    // follows the desktop's palette again.
    QGuiApplication::setPalette(previousWasSet_ ? previousPalette_ : QPalette());
}

QPalette DesktopAppearance::darkPalette(const QPalette& base)
{
    const QColor text(235, 235, 240);
    // Fixed colours. Placeholder text is the text colour at alpha 140, and the disabled text roles
    // are dimmed by paletteOf.
    return paletteOf(base, {
                               {QPalette::Window, QColor(30, 30, 32)},
                               {QPalette::WindowText, text},
                               {QPalette::Base, QColor(44, 44, 47)},
                               {QPalette::AlternateBase, QColor(50, 50, 53)},
                               {QPalette::Text, text},
                               {QPalette::Button, QColor(58, 58, 62)},
                               {QPalette::ButtonText, text},
                               {QPalette::BrightText, Qt::white},
                               {QPalette::PlaceholderText, QColor(235, 235, 240, 140)},
                               {QPalette::Light, QColor(80, 80, 84)},
                               {QPalette::Midlight, QColor(66, 66, 70)},
                               {QPalette::Mid, QColor(48, 48, 52)},
                               {QPalette::Dark, QColor(20, 20, 22)},
                               {QPalette::Shadow, Qt::black},
                               {QPalette::ToolTipBase, QColor(58, 58, 62)},
                               {QPalette::ToolTipText, text},
                               {QPalette::Link, QColor(10, 132, 255)},
                               {QPalette::LinkVisited, QColor(191, 90, 242)},
                           });
}

QPalette DesktopAppearance::lightPalette(const QPalette& base)
{
    const QColor text(29, 29, 31);
    return paletteOf(base, {
                               {QPalette::Window, QColor(246, 246, 246)},
                               {QPalette::WindowText, text},
                               {QPalette::Base, Qt::white},
                               {QPalette::AlternateBase, QColor(244, 245, 245)},
                               {QPalette::Text, text},
                               {QPalette::Button, QColor(252, 252, 252)},
                               {QPalette::ButtonText, text},
                               {QPalette::BrightText, Qt::white},
                               {QPalette::PlaceholderText, QColor(29, 29, 31, 140)},
                               {QPalette::Light, Qt::white},
                               {QPalette::Midlight, QColor(236, 236, 236)},
                               {QPalette::Mid, QColor(200, 200, 200)},
                               {QPalette::Dark, QColor(160, 160, 160)},
                               {QPalette::Shadow, QColor(0, 0, 0, 60)},
                               {QPalette::ToolTipBase, QColor(255, 255, 240)},
                               {QPalette::ToolTipText, text},
                               {QPalette::Link, QColor(0, 122, 255)},
                               {QPalette::LinkVisited, QColor(175, 82, 222)},
                           });
}

}  // namespace tidewell
