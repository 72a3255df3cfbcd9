import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewell.Base
import Tidewell.Panel

// Fills the content area when no port is left to list: why, and a button that scans again.
// Each appearance on screen is a page view with the reason as it is at that moment.
Item {
    id: empty

    required property AppState appState

    readonly property bool searching: appState.searchText !== ""

    function logAppearance() {
        AnalyticsManager.logPageView("empty_state_view",
                                     { "reason": searching ? "no_search_results" : "no_ports" })
    }

    function scanAgainAction() {
        AnalyticsManager.logClick("scan_again", "empty_state_view")
        appState.refresh()
    }

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    OnScreenWatch {
        onCameOnScreen: empty.logAppearance()
    }

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        spacing: Theme.spacing12

        Symbol {
            objectName: "emptySymbol"
            name: "network.slash"
            // The size of a symbol set in the large-title text style.
            size: 36
            color: Theme.secondaryTextColor
            Layout.alignment: Qt.AlignHCenter
        }

        Text {
            objectName: "emptyTitleText"
            text: "No ports found"
            textFormat: Text.PlainText
            font: Theme.titleFont
            color: Theme.primaryTextColor
            Layout.alignment: Qt.AlignHCenter
        }

        Text {
            objectName: "emptyReasonText"
            text: empty.searching ? "No ports match your search" : "No listening ports detected"
            textFormat: Text.PlainText
            font: Theme.detailFont
            color: Theme.secondaryTextColor
            Layout.alignment: Qt.AlignHCenter
        }

        AbstractButton {
            id: scanAgain
            objectName: "scanAgainButton"
            focusPolicy: Qt.TabFocus
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: implicitContentWidth
            implicitHeight: implicitContentHeight
            contentItem: Text {
                text: "Scan Again"
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.underline: scanAgain.hovered
                color: Theme.accentColor
                opacity: scanAgain.pressed ? 0.6 : 1
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
            FocusRing {
                control: scanAgain
                controlRadius: 3
            }
            onClicked: empty.scanAgainAction()
        }
    }
}
