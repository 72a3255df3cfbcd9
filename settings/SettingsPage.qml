import QtQuick
import Tidewell.Base
import Tidewell.Settings

// The frame of a settings page: its heading in the headline style and, 16 pixels below, the
// page's controls stacked 12 pixels apart, all aligned to the leading edge.
Column {
    id: page

    property string title
    default property alias controls: controlStack.data

    spacing: 16

    Text {
        objectName: "pageTitle"
        text: page.title
        textFormat: Text.PlainText
        font: TextStyle.headline
        color: Theme.primaryTextColor
    }

    Column {
        id: controlStack
        width: page.width
        spacing: 12
    }
}
