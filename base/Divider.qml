import QtQuick
import QtQuick.Layouts
import Tidewell.Base

// A hairline across the width of its parent, or of its place in a layout.
Rectangle {
    implicitWidth: parent ? parent.width : 0
    implicitHeight: 1
    Layout.fillWidth: true
    color: Theme.separatorColor
}
