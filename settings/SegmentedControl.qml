import QtQuick
import QtQuick.Controls
import Tidewell.Base
import Tidewell.Settings

// A segmented control: one segment per entry of `segments` ({ title, value }), side by side in
// a rounded track, the segment whose value is `value` raised. Picking a segment emits
// `activated` with its value; the owner sets `value`. Each segment is named "tab_" + its value.
Rectangle {
    id: control

    property var segments: []
    property string value

    signal activated(string value)

    implicitWidth: segmentRow.implicitWidth + 4
    implicitHeight: 26
    radius: 7
    color: Theme.isDark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)

    Row {
        id: segmentRow
        anchors.fill: parent
        anchors.margins: 2

        Repeater {
            model: control.segments

            delegate: AbstractButton {
                id: segment

                required property var modelData
                required property int index
                readonly property bool selected: control.value === modelData.value

                objectName: "tab_" + modelData.value
                text: modelData.title
                width: segmentRow.width / control.segments.length
                height: segmentRow.height
                hoverEnabled: true
                font: TextStyle.body
                focusPolicy: Qt.TabFocus
                // Above its neighbours, whose selected background would cover a side of its ring.
                z: visualFocus ? 1 : 0

                onClicked: control.activated(modelData.value)

                FocusRing {
                    control: segment
                    controlRadius: 5
                }

                background: Item {
                    // Hairline between two unselected segments.
                    Rectangle {
                        x: -0.5
                        width: 1
                        height: parent.height - 10
                        anchors.verticalCenter: parent.verticalCenter
                        color: Theme.separatorColor
                        visible: segment.index > 0 && !segment.selected
                                 && control.value !== control.segments[segment.index - 1].value
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 5
                        visible: segment.selected
                        color: Theme.isDark ? Qt.rgba(1, 1, 1, 0.2) : "white"
                        border.width: Theme.isDark ? 0 : 1
                        border.color: Qt.rgba(0, 0, 0, 0.08)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 5
                        visible: !segment.selected && (segment.hovered || segment.down)
                        color: Theme.isDark ? Qt.rgba(1, 1, 1, segment.down ? 0.1 : 0.05)
                                            : Qt.rgba(0, 0, 0, segment.down ? 0.08 : 0.04)
                    }
                }

                contentItem: Text {
                    text: segment.text
                    textFormat: Text.PlainText
                    font.family: segment.font.family
                    font.pixelSize: segment.font.pixelSize
                    font.weight: segment.selected ? Font.Medium : Font.Normal
                    color: Theme.primaryTextColor
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
