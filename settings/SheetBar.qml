import QtQuick
import Tidewell.Base
import Tidewell.Settings

// The header or footer band of the sheet: the control background, its outer corners rounded
// to match the sheet's (the edge given by `roundedEdge`), its inner edge straight.
Rectangle {
    property int roundedEdge: Qt.TopEdge

    radius: 9
    color: Theme.controlBackground

    // Squares off the corners on the inner edge.
    Rectangle {
        x: 0
        width: parent.width
        height: parent.radius
        y: parent.roundedEdge === Qt.TopEdge ? parent.height - height : 0
        color: parent.color
    }
}
