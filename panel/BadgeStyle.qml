import QtQuick
import Tidewell.Base
import Tidewell.Panel

// The one look of the panel's badges: content in white on a coloured rounded rectangle 18
// pixels high, padded 6 pixels left and right (4 when compact); the width follows the content.
// The content items, laid out in a row, take `badge.font` and `badge.foreground` and centre
// themselves vertically:
//
//     BadgeStyle {
//         id: badge
//         color: Theme.dockerColor
//         Symbol { name: "shippingbox"; size: 10; color: badge.foreground
//                  anchors.verticalCenter: parent.verticalCenter }
//         Text { text: "Docker"; font: badge.font; color: badge.foreground
//                anchors.verticalCenter: parent.verticalCenter }
//     }
Rectangle {
    id: badge

    property bool isCompact: false
    readonly property font font: Theme.badgeFont
    readonly property color foreground: "white"
    readonly property real horizontalPadding: isCompact ? Theme.spacing4 : Theme.badgeHorizontalPadding
    default property alias content: row.data

    implicitWidth: row.implicitWidth + 2 * horizontalPadding
    implicitHeight: Theme.badgeHeight
    radius: Theme.badgeCornerRadius

    Row {
        id: row
        x: badge.horizontalPadding
        y: Theme.badgeVerticalPadding
        height: badge.height - 2 * Theme.badgeVerticalPadding
        spacing: Theme.spacing4
    }
}
