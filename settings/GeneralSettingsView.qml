import QtQuick
import Tidewell.Base
import Tidewell.Settings

// The "General" page of the settings sheet: launching at login, the taskbar presence and the
// confirmation before ending a process, each a toggle bound to its flag of AppState.
SettingsPage {
    id: page

    required property AppState appState

    title: "General"

    SettingsToggle {
        objectName: "launchAtLoginToggle"
        text: "Launch at login"
        checked: page.appState.launchAtLogin
        onClicked: page.appState.launchAtLogin = !page.appState.launchAtLogin
    }

    SettingsToggle {
        objectName: "showDockIconToggle"
        text: "Show Dock icon"
        checked: page.appState.showDockIcon
        onClicked: page.appState.showDockIcon = !page.appState.showDockIcon
    }

    SettingsToggle {
        objectName: "showConfirmationDialogsToggle"
        text: "Show confirmation before killing processes"
        checked: page.appState.showConfirmationDialogs
        onClicked: page.appState.showConfirmationDialogs = !page.appState.showConfirmationDialogs
    }

    FlagReactions {
        shown: page.visible
        flags: ({
            "launchAtLogin": page.appState.launchAtLogin,
            "showDockIcon": page.appState.showDockIcon,
            "showConfirmationDialogs": page.appState.showConfirmationDialogs
        })

        onFlagChanged: (name, value) => {
            switch (name) {
            case "launchAtLogin":
                AnalyticsManager.logSettingsChanged("launch_at_login", value);
                break;
            case "showDockIcon":
                // Shown: Tidewell's windows are listed in the taskbar; hidden: it lives in the tray.
                ActivationPolicy.set(value ? ActivationPolicy.Regular : ActivationPolicy.Accessory);
                AnalyticsManager.logSettingsChanged("dock_icon", value);
                break;
            case "showConfirmationDialogs":
                AnalyticsManager.logClick("toggle_confirmation_dialogs", "settings_general", { "enabled": value });
                AnalyticsManager.logSettingsChanged("show_confirmation_dialogs", value);
                break;
            }
        }
    }
}
