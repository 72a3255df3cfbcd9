import QtQuick
import QtQuick.Controls
import Tidewell.Base
import Tidewell.Settings

// A labelled checkbox, the desktop's usual toggle. It shows `checked` and never sets it itself:
// a click only emits `clicked`, so the owner writes its flag and the box follows the flag, also
// when something else sets it back.
CheckBox {
    id: toggle

    checkable: false
    padding: 0
    spacing: 8
    font: TextStyle.body
    opacity: enabled ? 1 : 0.45
    // A click leaves the keyboard where it is.
    focusPolicy: Qt.TabFocus

    indicator: Rectangle {
        id: box
        x: toggle.leftPadding
        y: toggle.topPadding + (toggle.availableHeight - height) / 2
        implicitWidth: 16
        implicitHeight: 16
        radius: 4
        color: toggle.checked ? (toggle.down ? Qt.darker(Theme.accentFillColor, 1.15) : Theme.accentFillColor)
                              : (toggle.down ? Theme.separatorColor : Theme.controlBackground)
        border.width: toggle.checked ? 0 : 1
        border.color: Qt.rgba(Theme.primaryTextColor.r, Theme.primaryTextColor.g, Theme.primaryTextColor.b,
                              Theme.isDark ? 0.35 : 0.28)

        Symbol {
            anchors.centerIn: parent
            name: "checkmark"
            size: 13
            color: "white"
            visible: toggle.checked
        }

        FocusRing {
            control: toggle
            around: box
            controlRadius: 4
        }
    }

    contentItem: Text {
        leftPadding: toggle.indicator.width + toggle.spacing
        text: toggle.text
        textFormat: Text.PlainText
        font: toggle.font
        color: Theme.primaryTextColor
        verticalAlignment: Text.AlignVCenter
    }
}
