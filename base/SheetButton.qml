import QtQuick
import QtQuick.Controls
import Tidewell.Base

// A push button of the sheet's footer: bordered, or filled when it is the default button (the
// one Return presses), with the accent colour or, for a destructive action, red; a destructive
// button that is not the default has red text.
Button {
    id: button

    property bool isDefault: false
    property bool isDestructive: false

    font: TextStyle.body
    leftPadding: 16
    rightPadding: 16
    topPadding: 5
    bottomPadding: 5
    hoverEnabled: true
    // A click leaves the keyboard where it is.
    focusPolicy: Qt.TabFocus

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.isDefault ? "white" : button.isDestructive ? Theme.destructiveColor : Theme.primaryTextColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitWidth: 76
        implicitHeight: 24
        radius: 6
        readonly property color base: button.isDefault
                                      ? (button.isDestructive ? Theme.fillBehindWhite(Theme.destructiveColor)
                                                              : Theme.accentFillColor)
                                                       : (Theme.isDark ? Qt.rgba(1, 1, 1, 0.14) : "white")
        color: button.down ? Qt.darker(base, Theme.isDark && !button.isDefault ? 0.8 : 1.12)
                           : button.hovered ? Qt.lighter(base, button.isDefault ? 1.08 : 1.0) : base
        border.width: button.isDefault ? 0 : 1
        border.color: Qt.rgba(Theme.primaryTextColor.r, Theme.primaryTextColor.g, Theme.primaryTextColor.b,
                              Theme.isDark ? 0.16 : 0.2)
    }

    FocusRing {
        control: button
        controlRadius: 6
    }
}
