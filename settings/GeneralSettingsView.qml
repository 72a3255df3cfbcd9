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
        flags: [page.appState.launchAtLogin, page.appState.showDockIcon, page.appState.showConfirmationDialogs]

        onFlagChanged: (index, value) => {
            switch (index) {
            case 0:
                AnalyticsManager.logSettingsChanged("launch_at_login", value);
                break;
            case 1:
                // Shown: Tidewell's windows are listed in the taskbar; hidden: it lives in the tray.
                ActivationPolicy.set(value ? ActivationPolicy.Regular : ActivationPolicy.Accessory);
                AnalyticsManager.logSettingsChanged("dock_icon", value);
                break;
            case 2:
                AnalyticsManager.logClick("toggle_confirmation_dialogs", "settings_general", { "enabled": value });
                AnalyticsManager.logSettingsChanged("show_confirmation_dialogs", value);
                break;
            }
        }
    }
}
