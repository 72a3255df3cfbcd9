import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewell.Base
import Tidewell.Panel

// The three filter toggles and the number of listed ports. The panel adds the padding and
// background.
RowLayout {
    id: bar

    required property AppState appState

    spacing: Theme.spacing8

    FilterToggle {
        objectName: "systemToggle"
        symbol: "shield.fill"
        text: "System"
        buttonName: "toggle_system_processes"
        flag: bar.appState.showSystemProcesses
        onToggled: bar.appState.showSystemProcesses = checked
    }

    FilterToggle {
        objectName: "favoritesToggle"
        symbol: "star"
        text: "Favorites"
        buttonName: "toggle_favorites"
        flag: bar.appState.showOnlyFavorites
        onToggled: bar.appState.showOnlyFavorites = checked
    }

    FilterToggle {
        objectName: "devFirstToggle"
        symbol: "arrow.up.arrow.down"
        text: "Dev First"
        buttonName: "toggle_dev_first"
        flag: bar.appState.sortByDeveloperPriority
        onToggled: bar.appState.sortByDeveloperPriority = checked
    }

    Item {
        Layout.fillWidth: true
    }

    RowLayout {
        spacing: Theme.spacing4
        Layout.alignment: Qt.AlignVCenter

        Rectangle {
            objectName: "readyDot"
            implicitWidth: 6
            implicitHeight: 6
            radius: 3
            color: Theme.readyColor
            Layout.alignment: Qt.AlignVCenter
        }

        Text {
            objectName: "portCountText"
            text: bar.appState.filteredPortCount
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.primaryTextColor
            Layout.alignment: Qt.AlignVCenter
        }

        Text {
            objectName: "portsLabel"
            text: "ports"
            textFormat: Text.PlainText
            font: Theme.filterLabelFont
            color: Theme.secondaryTextColor
            Layout.alignment: Qt.AlignVCenter
        }
    }

    // A small button that shows its on state, bound to one flag of the state. Every change of
    // the flag is logged as this button's click with the new value, also a change made
    // elsewhere (the settings sheet): the flag is compared with the value last seen at a
    // coalesced update, so the first value and a change undone at once log nothing.
    component FilterToggle: AbstractButton {
        id: toggle

        property string symbol
        property string buttonName
        property bool flag

        property bool lastSeen
        function compareFlag() {
            if (flag !== lastSeen) {
                lastSeen = flag
                AnalyticsManager.logClick(buttonName, "menu_bar_view", { "enabled": flag })
            }
        }
        onFlagChanged: Qt.callLater(compareFlag)
        Component.onCompleted: lastSeen = flag

        checkable: true
        checked: flag
        focusPolicy: Qt.TabFocus
        Layout.alignment: Qt.AlignVCenter
        leftPadding: 8
        rightPadding: 8
        topPadding: 3
        bottomPadding: 3
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding

        readonly property color foreground: checked ? "white" : Theme.primaryTextColor

        FocusRing {
            control: toggle
            controlRadius: 5
        }

        contentItem: Row {
            spacing: Theme.spacing4
            Symbol {
                name: toggle.symbol
                size: Theme.filterLabelFont.pixelSize + 2
                color: toggle.foreground
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: toggle.text
                textFormat: Text.PlainText
                font: Theme.filterLabelFont
                color: toggle.foreground
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        background: Rectangle {
            radius: 5
            color: toggle.checked ? Theme.accentFillColor : Theme.controlBackground
            border.width: toggle.checked ? 0 : 1
            border.color: Theme.separatorColor

            // Pressing darkens, hovering lightens a little.
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: toggle.pressed ? "black" : Theme.primaryTextColor
                opacity: toggle.pressed ? 0.12 : (toggle.hovered ? 0.05 : 0)
            }

            Behavior on color {
                ColorAnimation {
                    duration: Theme.rowHoverDuration
                    easing: Theme.rowHoverEasing
                }
            }
        }
    }
}
