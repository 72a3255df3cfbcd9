import QtQuick
import Tidewell.Base
import Tidewell.Panel

// The heading of one group of the port list: the role's symbol, its name in capitals, and the
// number of ports in the group on a small rounded tag, all hugging the leading edge.
//
//     CategoryHeaderView { category: PortCategory.Database; count: 3 }
//
// Placed with anchors rather than a layout: its height is known as soon as it is made, so a
// list that holds it places the next row right the first time.
Item {
    id: header

    required property int category
    required property int count

    readonly property string categoryIcon: {
        switch (category) {
        case PortCategory.Frontend: return "globe";
        case PortCategory.Backend: return "server.rack";
        case PortCategory.Database: return "cylinder.split.1x2";
        case PortCategory.MessageQueue: return "envelope.badge";
        case PortCategory.Cache: return "memorychip";
        case PortCategory.Proxy: return "arrow.triangle.2.circlepath";
        case PortCategory.OthersDocker: return "shippingbox";
        default: return "ellipsis.circle";
        }
    }
    readonly property color categoryColor: {
        switch (category) {
        case PortCategory.Frontend: return Theme.frontendColor;
        case PortCategory.Backend: return Theme.backendColor;
        case PortCategory.Database: return Theme.databaseColor;
        case PortCategory.MessageQueue: return Theme.messageQueueColor;
        case PortCategory.Cache: return Theme.cacheColor;
        case PortCategory.Proxy: return Theme.proxyColor;
        case PortCategory.OthersDocker: return Theme.dockerColor;
        default: return Theme.otherColor;
        }
    }

    objectName: "categoryHeader"
    implicitWidth: tag.x + tag.width
    implicitHeight: Math.max(symbol.implicitHeight, label.implicitHeight, tag.implicitHeight)

    Symbol {
        id: symbol
        anchors.verticalCenter: parent.verticalCenter
        name: header.categoryIcon
        size: 12
        color: header.categoryColor
    }
    Text {
        id: label
        objectName: "categoryLabel"
        anchors.left: symbol.right
        anchors.leftMargin: Theme.spacing6
        anchors.verticalCenter: parent.verticalCenter
        text: PortCategory.label(header.category).toUpperCase()
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: header.categoryColor
    }
    Rectangle {
        id: tag
        anchors.left: label.right
        anchors.leftMargin: Theme.spacing6
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: countText.implicitWidth + 2 * 4
        implicitHeight: countText.implicitHeight + 2 * 1
        width: implicitWidth
        height: implicitHeight
        radius: 4
        color: Theme.controlBackground

        Text {
            id: countText
            objectName: "categoryCount"
            anchors.centerIn: parent
            text: String(header.count)
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.Medium
            color: Theme.secondaryTextColor
        }
    }
}
