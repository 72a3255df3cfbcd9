#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPalette>
#include <QVariant>

class QDBusVariant;

namespace tidewell {

// Follows the light or dark appearance that the person chose for their desktop, as the desktop's
// settings portal publishes it (org.freedesktop.portal.Settings on the session bus, the key
// "color-scheme" of "org.freedesktop.appearance": 1 prefers dark, 2 prefers light, 0 states no
// preference). GNOME and KDE both provide it.
//
// The setting is asked for once, without waiting for the answer, and then followed through the
// portal's SettingChanged signal, taken only from the portal's own name. Where the preference
// and the application's palette disagree, the application palette becomes one of Tidewell's own
// for that appearance, so that everything drawn from the palette follows; where they agree,
// where the setting says 0, and where no portal answers, the palette stays as the desktop or
// the application made it. Going away gives back the palette it replaced.
//
// GUI thread only.
class DesktopAppearance : public QObject {
    Q_OBJECT

public:
    enum class ColorScheme { noPreference, dark, light };

    // Follows the portal on `bus` (the session bus unless another is given).
    explicit DesktopAppearance(QObject* parent = nullptr);
    explicit DesktopAppearance(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DesktopAppearance() override;
    DesktopAppearance(const DesktopAppearance&) = delete;
    DesktopAppearance& operator=(const DesktopAppearance&) = delete;

    // The last preference the portal stated; no preference until it has answered.
    ColorScheme colorScheme() const { return scheme_; }

    // The portal's value of "color-scheme" (an unsigned number, however many variants deep) as a
    // preference; anything else states none.
    static ColorScheme colorSchemeFrom(const QVariant& value);

    // Tidewell's own palettes, put in place when the desktop prefers an appearance that the
    // application's palette does not have. Both keep the accent (highlight) colours of `base`.
    static QPalette darkPalette(const QPalette& base);
    static QPalette lightPalette(const QPalette& base);

signals:
    // The portal stated another preference; the palette has already followed it.
    void colorSchemeChanged();

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void setColorScheme(ColorScheme scheme);
    // Puts back the palette that was in force before this replaced it, if it did.
    void restorePalette();

    QDBusConnection bus_;
    ColorScheme scheme_ = ColorScheme::noPreference;
    // Set once the portal has announced a change, which is newer than any answer to the first
    // question still on its way.
    bool heardChange_ = false;
    // Set while the application palette is one of Tidewell's own.
    bool replaced_ = false;
    // What was in force before: the palette, and whether the application had set it itself.
    QPalette previousPalette_;
    bool previousWasSet_ = false;
};

}  // namespace tidewell
