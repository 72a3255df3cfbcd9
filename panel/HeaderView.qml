import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewell.Base
import Tidewell.Panel

// The top of the panel: the application's symbol and name with the time of the last completed
// scan, and the refresh, settings and quit buttons. The panel adds the padding and background.
RowLayout {
    id: header

    required property AppState appState

    // The settings button: the panel owns the settings flag and opens its sheet. The header keeps
    // no copy of the flag, so that however the sheet closes, the next click opens it again.
    signal showSettingsRequested()

    readonly property bool hasScanned: !isNaN(appState.lastScanTime.getTime())

    function refreshAction() {
        AnalyticsManager.logClick("refresh", "menu_bar_view")
        AnalyticsManager.logManualRefresh()
        appState.refresh()
    }

    spacing: Theme.spacing8

    RowLayout {
        spacing: Theme.spacing8
        Layout.alignment: Qt.AlignVCenter

        Symbol {
            objectName: "appSymbol"
            name: "network.badge.shield.half.filled"
            // The size of a symbol set in the title-2 text style.
            size: 22
            color: Theme.accentColor
            Layout.alignment: Qt.AlignVCenter
        }

        ColumnLayout {
            spacing: Theme.spacing2
            Layout.alignment: Qt.AlignVCenter

            Text {
                objectName: "titleText"
                text: "Tidewell"
                textFormat: Text.PlainText
                font: Theme.titleFont
                color: Theme.primaryTextColor
            }

            Text {
                objectName: "lastScanText"
                visible: header.hasScanned
                text: LastScanText.of(header.appState.lastScanTime)
                textFormat: Text.PlainText
                font: Theme.subtitleFont
                color: Theme.secondaryTextColor
            }
        }
    }

    Item {
        Layout.fillWidth: true
    }

    RowLayout {
        spacing: Theme.spacing8
        Layout.alignment: Qt.AlignVCenter

        HeaderButton {
            id: refreshButton
            objectName: "refreshButton"
            symbol: "arrow.clockwise"
            Accessible.name: "Refresh"
            onClicked: header.refreshAction()
        }

        HeaderButton {
            objectName: "settingsButton"
            symbol: "gearshape"
            Accessible.name: "Settings"
            onClicked: {
                AnalyticsManager.logClick("settings", "menu_bar_view")
                header.showSettingsRequested()
            }
        }

        HeaderButton {
            objectName: "quitButton"
            symbol: "xmark.circle"
            Accessible.name: "Quit"
            onClicked: {
                AnalyticsManager.logClick("close", "menu_bar_view")
                Qt.quit()
            }
        }
    }

    // The refresh icon turns, one turn a second, for as long as a full scan runs, and then
    // comes to rest upright by the shorter way round.
    readonly property bool turning: appState.isScanning

    onTurningChanged: updateTurning()
    Component.onCompleted: updateTurning()

    function updateTurning() {
        const icon = refreshButton.contentItem
        if (turning) {
            settle.stop()
            icon.rotation = icon.rotation % 360
            spin.from = icon.rotation
            spin.to = icon.rotation + 360
            spin.restart()
        } else if (spin.running) {
            spin.stop()
            settle.restart()
        }
    }

    RotationAnimation {
        id: spin
        objectName: "refreshSpin"
        target: refreshButton.contentItem
        duration: 1000
        loops: Animation.Infinite
        easing.type: Easing.Linear
    }

    RotationAnimation {
        id: settle
        objectName: "refreshSettle"
        target: refreshButton.contentItem
        to: 0
        duration: 350
        direction: RotationAnimation.Shortest
        easing: Theme.easeInOut
    }

    // A borderless icon button: the symbol alone, in the text colour, dimmed while pressed, on a
    // faint rounded highlight while the pointer is over it. Clicking it leaves the keyboard focus
    // where it is.
    component HeaderButton: AbstractButton {
        id: button

        property string symbol

        focusPolicy: Qt.TabFocus
        padding: 3

        FocusRing {
            control: button
            controlRadius: 5
        }
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding

        contentItem: Symbol {
            name: button.symbol
            size: Theme.buttonIconSize
            color: Theme.primaryTextColor
            opacity: button.pressed ? 0.45 : (button.enabled ? 1 : 0.35)
        }

        background: Rectangle {
            radius: 5
            color: Theme.primaryTextColor
            opacity: button.pressed ? 0.12 : (button.hovered ? 0.07 : 0)
            Behavior on opacity {
                NumberAnimation {
                    duration: Theme.rowHoverDuration
                    easing: Theme.rowHoverEasing
                }
            }
        }
    }
}
