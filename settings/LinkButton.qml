import QtQuick
import QtQuick.Controls
import Tidewell.Base
import Tidewell.Settings

// A button drawn as a link: its text in the accent colour, underlined under the pointer.
AbstractButton {
    id: link

    font: TextStyle.body
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    contentItem: Text {
        text: link.text
        textFormat: Text.PlainText
        font.family: link.font.family
        font.pixelSize: link.font.pixelSize
        font.weight: link.font.weight
        font.underline: link.hovered || link.visualFocus
        color: link.down ? Qt.darker(Theme.accentColor, 1.25) : Theme.accentColor
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    FocusRing {
        control: link
        controlRadius: 3
    }
}
