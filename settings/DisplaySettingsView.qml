import QtQuick
import Tidewell.Base
import Tidewell.Settings

// The "Display" page of the settings sheet: the two list flags of AppState as toggles, and the
// developer ports that come first in the developer order, as a sideways row of chips.
SettingsPage {
    id: page

    required property AppState appState

    title: "Display"

    SettingsToggle {
        objectName: "showSystemProcessesToggle"
        text: "Show system processes"
        checked: page.appState.showSystemProcesses
        onClicked: page.appState.showSystemProcesses = !page.appState.showSystemProcesses
    }

    SettingsToggle {
        objectName: "sortByDeveloperPriorityToggle"
        text: "Sort by developer priority"
        checked: page.appState.sortByDeveloperPriority
        onClicked: page.appState.sortByDeveloperPriority = !page.appState.sortByDeveloperPriority
    }

    Divider {}

    Text {
        text: "Developer Ports"
        textFormat: Text.PlainText
        font: TextStyle.subheadline
        color: Theme.primaryTextColor
    }

    Text {
        text: "The following ports are prioritized when sorting:"
        textFormat: Text.PlainText
        font: TextStyle.caption
        color: Theme.secondaryTextColor
    }

    Flickable {
        id: scroller
        objectName: "developerPortScroller"
        width: parent.width
        height: 30
        contentWidth: chipRow.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // A vertical wheel over the chips scrolls them sideways, a notch about a chip's width. Past
        // either end, and for a sideways wheel, which the row takes itself, the wheel goes on to
        // whatever is behind.
        MouseArea {
            objectName: "developerPortWheel"
            // On the scroller itself, above its moving content.
            parent: scroller
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            onWheel: wheel => {
                const delta = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * 60
                const last = Math.max(0, scroller.contentWidth - scroller.width)
                const target = Math.min(last, Math.max(0, scroller.contentX - delta))
                wheel.accepted = wheel.angleDelta.x === 0 && target !== scroller.contentX
                if (wheel.accepted)
                    scroller.contentX = target
            }
        }

        Row {
            id: chipRow
            objectName: "developerPortChips"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Repeater {
                model: page.appState.developerPorts

                delegate: Rectangle {
                    required property var modelData
                    readonly property int port: modelData

                    objectName: "developerPortChip"
                    implicitWidth: portText.implicitWidth + 16
                    implicitHeight: portText.implicitHeight + 8
                    radius: 4
                    color: Qt.rgba(Theme.accentColor.r, Theme.accentColor.g, Theme.accentColor.b, 0.1)

                    Text {
                        id: portText
                        x: 8
                        y: 4
                        text: String(parent.port)
                        textFormat: Text.PlainText
                        font: TextStyle.monospaced
                        color: Theme.primaryTextColor
                    }
                }
            }
        }
    }

    FlagReactions {
        shown: page.visible
        flags: ({
            "showSystemProcesses": page.appState.showSystemProcesses,
            "sortByDeveloperPriority": page.appState.sortByDeveloperPriority
        })

        onFlagChanged: (name, value) => {
            switch (name) {
            case "showSystemProcesses":
                AnalyticsManager.logClick("toggle_show_system", "settings_display", { "enabled": value });
                AnalyticsManager.logSettingsChanged("show_system_processes", value);
                break;
            case "sortByDeveloperPriority":
                AnalyticsManager.logClick("toggle_sort_dev_priority", "settings_display", { "enabled": value });
                AnalyticsManager.logSettingsChanged("sort_by_developer_priority", value);
                break;
            }
        }
    }
}
