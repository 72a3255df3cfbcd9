import QtQuick
import QtQuick.Layouts
import Tidewell.Panel

// The heading of one group of the port list: the role's symbol, its name in capitals, and the
// number of ports in the group on a small rounded tag, all hugging the leading edge.
//
//     CategoryHeaderView { category: PortCategory.Database; count: 3 }
RowLayout {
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
    spacing: Theme.spacing6

    Symbol {
        name: header.categoryIcon
        size: 12
        color: header.categoryColor
    }
    Text {
        objectName: "categoryLabel"
        text: PortCategory.label(header.category).toUpperCase()
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: header.categoryColor
    }
    Rectangle {
        implicitWidth: countText.implicitWidth + 2 * 4
        implicitHeight: countText.implicitHeight + 2 * 1
        radius: 4
        color: Theme.controlBackground

        Text {
            id: countText
            objectName: "categoryCount"
            anchors.centerIn: parent
            text: String(header.count)
            font.pixelSize: 10
            font.weight: Font.Medium
            color: Theme.secondaryTextColor
        }
    }
    Item {
        Layout.fillWidth: true
    }
}
