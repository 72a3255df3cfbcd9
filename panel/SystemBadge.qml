import QtQuick
import Tidewell.Base
import Tidewell.Panel

// The orange "System" label of a port whose process must not be ended.
BadgeStyle {
    id: badge

    objectName: "systemBadge"
    color: Theme.fillBehindWhite(Theme.systemColor)

    Symbol {
        name: "shield.fill"
        size: Theme.badgeIconFont.pixelSize
        color: badge.foreground
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        text: "System"
        font: badge.font
        color: badge.foreground
        anchors.verticalCenter: parent.verticalCenter
    }
}
