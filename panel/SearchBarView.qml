import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewell.Base
import Tidewell.Panel

// The search field. Its text is the state's search text, written on every edit so that the
// list filters while the user types, with a button that empties it.
Control {
    id: bar

    required property AppState appState
    // True while the text field has the keyboard focus; setting it moves the focus.
    property bool isFocused: false

    onIsFocusedChanged: {
        if (isFocused) {
            AnalyticsManager.logClick("search_field_focus", "menu_bar_view")
            if (!field.activeFocus)
                field.forceActiveFocus()
        } else if (field.activeFocus) {
            field.focus = false
        }
    }

    padding: Theme.spacing8

    background: Rectangle {
        color: Theme.controlBackground
        radius: Theme.spacing6
    }

    // The ring goes round the whole bar when the field is reached with Tab or Shift+Tab.
    FocusRing {
        control: field
        around: bar
        controlRadius: Theme.spacing6
        shown: field.activeFocus
               && (field.focusReason === Qt.TabFocusReason || field.focusReason === Qt.BacktabFocusReason)
    }

    contentItem: RowLayout {
        spacing: Theme.spacing8

        Symbol {
            objectName: "searchIcon"
            name: "magnifyingglass"
            size: 15
            color: Theme.secondaryTextColor
            Layout.alignment: Qt.AlignVCenter
        }

        TextField {
            id: field
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: bar.appState.searchText
            onTextEdited: bar.appState.searchText = text
            onActiveFocusChanged: bar.isFocused = activeFocus
            placeholderText: "Search port, process, category or container..."
            placeholderTextColor: Theme.secondaryTextColor
            color: Theme.primaryTextColor
            selectionColor: Theme.accentFillColor
            selectedTextColor: "white"
            font.pixelSize: 13
            padding: 0
            background: null
        }

        AbstractButton {
            id: clearButton
            objectName: "clearSearchButton"
            visible: bar.appState.searchText !== ""
            // The field keeps the keyboard focus.
            focusPolicy: Qt.NoFocus
            Accessible.name: "Clear search"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: implicitContentWidth
            implicitHeight: implicitContentHeight
            contentItem: Symbol {
                name: "xmark.circle.fill"
                // The size of a symbol set in the caption text style.
                size: 13
                color: Theme.secondaryTextColor
                opacity: clearButton.pressed ? 0.5 : 1
            }
            onClicked: {
                AnalyticsManager.logClick("clear_search", "menu_bar_view")
                bar.appState.searchText = ""
            }
        }
    }
}
