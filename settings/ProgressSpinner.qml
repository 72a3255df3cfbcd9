import QtQuick
import Tidewell.Base
import Tidewell.Settings

// An indeterminate progress indicator: eight ticks around a circle, fading behind the leading
// one, turning while `running`.
Item {
    id: spinner

    property bool running: true
    property color color: Theme.secondaryTextColor

    implicitWidth: 20
    implicitHeight: 20

    Item {
        id: ticks
        anchors.fill: parent

        Repeater {
            model: 8

            Rectangle {
                required property int index

                x: (spinner.width - width) / 2
                y: 0
                width: Math.max(2, spinner.width / 9)
                height: spinner.height * 0.28
                radius: width / 2
                color: spinner.color
                opacity: 0.25 + 0.75 * index / 7
                transform: Rotation {
                    origin.x: width / 2
                    origin.y: spinner.height / 2
                    angle: index * 45
                }
            }
        }

        RotationAnimation on rotation {
            running: spinner.running && spinner.visible
            from: 0
            to: 360
            duration: 800
            loops: Animation.Infinite
            easing.type: Easing.Linear
        }
    }
}
