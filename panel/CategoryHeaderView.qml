import QtQuick
import Tidewell.Base
import Tidewell.Panel

// The heading of one group of the port list: the role's symbol, its name in capitals, and the
// number of ports in the group on a small rounded tag, all hugging the leading edge.
//
//     CategoryHeaderView { category: PortListModel.Database; label: "Database"; count: 3 }
//
// Placed with anchors rather than a layout: its height is known as soon as it is made, so a
// list that holds it places the next row right the first time.
Item {
    id: header

    required property int category
    required property string label
    required property int count

    readonly property string categoryIcon: {
        switch (category) {
        case PortListModel.Frontend: return "globe";
        case PortListModel.Backend: return "server.rack";
        case PortListModel.Database: return "cylinder.split.1x2";
        case PortListModel.MessageQueue: return "envelope.badge";
        case PortListModel.Cache: return "memorychip";
        case PortListModel.Proxy: return "arrow.triangle.2.circlepath";
        case PortListModel.OthersDocker: return "shippingbox";
        default: return "ellipsis.circle";
        }
    }
    readonly property color categoryColor: {
        switch (category) {
        case PortListModel.Frontend: return Theme.frontendColor;
        case PortListModel.Backend: return Theme.backendColor;
        case PortListModel.Database: return Theme.databaseColor;
        case PortListModel.MessageQueue: return Theme.messageQueueColor;
        case PortListModel.Cache: return Theme.cacheColor;
        case PortListModel.Proxy: return Theme.proxyColor;
        case PortListModel.OthersDocker: return Theme.dockerColor;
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
        text: header.label.toUpperCase()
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
