import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewell.Base
import Tidewell.Panel

// Fills the content area while a full scan runs. Each appearance on screen is a page view.
Item {
    id: loading

    // Not read: accepted so that the panel can hand the state to each of its content views.
    property AppState appState: null

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    OnScreenWatch {
        onCameOnScreen: AnalyticsManager.logPageView("loading_view")
    }

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        spacing: 12

        BusyIndicator {
            objectName: "loadingIndicator"
            running: loading.visible
            scale: 1.5
            palette.text: Theme.secondaryTextColor
            Layout.alignment: Qt.AlignHCenter
            // Room for the enlarged indicator, so that it does not reach into the text.
            Layout.topMargin: implicitHeight * 0.25
            Layout.bottomMargin: implicitHeight * 0.25
        }

        Text {
            objectName: "loadingText"
            text: "Scanning ports..."
            textFormat: Text.PlainText
            font: Theme.detailFont
            color: Theme.secondaryTextColor
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
