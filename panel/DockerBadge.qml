import QtQuick
import Tidewell.Base
import Tidewell.Panel

// The blue "Docker" label of a port whose process runs in a container; it looks the same for
// every container.
BadgeStyle {
    id: badge

    objectName: "dockerBadge"
    color: Theme.fillBehindWhite(Theme.dockerColor)

    Symbol {
        name: "shippingbox"
        size: Theme.badgeIconFont.pixelSize
        color: badge.foreground
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        text: "Docker"
        font: badge.font
        color: badge.foreground
        anchors.verticalCenter: parent.verticalCenter
    }
}
