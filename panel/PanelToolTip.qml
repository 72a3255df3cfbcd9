import QtQuick
import QtQuick.Controls
import Tidewell.Base
import Tidewell.Panel

// A tool-tip in the panel's own colours, for a control of a port row. It shows after the
// usual pause while the pointer rests on the control, and opens to the left of `clearOf`
// (the group of controls the control sits in), vertically centred on the control, so that it
// covers none of them; the window keeps it inside its edges.
//
//     PanelToolTip { text: "Toggle favorite"; clearOf: actions; visible: button.hovered }
ToolTip {
    id: tip

    // The item whose left edge the tip stays clear of: the control itself (the default) or the
    // item that holds it.
    property Item clearOf: parent

    objectName: "toolTip"
    delay: Qt.styleHints.mousePressAndHoldInterval
    x: (parent !== null && clearOf !== parent ? -parent.x : 0) - width - Theme.spacing6
    y: parent !== null ? (parent.height - height) / 2 : 0
    padding: Theme.spacing6
    topPadding: Theme.spacing2 + 1
    bottomPadding: Theme.spacing2 + 1

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Theme.primaryTextColor
    }
    background: Rectangle {
        radius: Theme.spacing4
        color: Theme.controlBackground
        border.width: 1
        border.color: Theme.separatorColor
    }
}
