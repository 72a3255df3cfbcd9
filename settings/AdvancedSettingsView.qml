import QtQuick
import Tidewell.Base
import Tidewell.Settings

// The "Advanced" page of the settings sheet: two options of later releases, shown switched off
// and unavailable. The page stores nothing and logs nothing.
SettingsPage {
    id: page

    property bool enableCLI: false
    property bool enableNotifications: false

    title: "Advanced"

    SettingsToggle {
        objectName: "enableCLIToggle"
        text: "Enable CLI tool"
        checked: page.enableCLI
        enabled: false
    }

    Divider {}

    SettingsToggle {
        objectName: "enableNotificationsToggle"
        text: "Enable notifications"
        checked: page.enableNotifications
        enabled: false
    }

    Text {
        objectName: "comingSoonNote"
        text: "Coming in a future update"
        textFormat: Text.PlainText
        font: TextStyle.caption
        color: Theme.secondaryTextColor
    }
}
