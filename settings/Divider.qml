import QtQuick
import Tidewell.Panel
import Tidewell.Settings

// A hairline across the width of its parent.
Rectangle {
    implicitWidth: parent ? parent.width : 0
    implicitHeight: 1
    color: Theme.separatorColor
}
