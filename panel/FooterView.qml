import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewell.Base
import Tidewell.Panel

// The bottom of the panel: whether a full scan is running, and the refresh period. The panel
// adds the padding and background.
RowLayout {
    id: footer

    required property AppState appState

    spacing: Theme.spacing8

    // The status mark: a small turning indicator during a full scan, else the ready dot. Both
    // sit in the same square, so the footer keeps its height when the status changes.
    Item {
        implicitWidth: 14
        implicitHeight: 14
        Layout.alignment: Qt.AlignVCenter

        BusyIndicator {
            objectName: "footerBusyIndicator"
            visible: footer.appState.isScanning
            running: visible
            anchors.centerIn: parent
            padding: 0
            width: 16
            height: 16
            scale: 0.7
            palette.text: Theme.secondaryTextColor
        }

        Symbol {
            objectName: "footerReadySymbol"
            visible: !footer.appState.isScanning
            name: "circle.fill"
            size: 6
            color: Theme.readyColor
            anchors.centerIn: parent
        }
    }

    Text {
        objectName: "footerStatusText"
        text: footer.appState.isScanning ? "Scanning..." : "Ready"
        textFormat: Text.PlainText
        font: Theme.detailFont
        color: Theme.secondaryTextColor
        Layout.alignment: Qt.AlignVCenter
    }

    Item {
        Layout.fillWidth: true
    }

    Text {
        objectName: "autoRefreshText"
        text: "Auto-refresh: 5s"
        textFormat: Text.PlainText
        font: Theme.detailFont
        color: Theme.secondaryTextColor
        Layout.alignment: Qt.AlignVCenter
    }
}
