import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewell.Base
import Tidewell.Panel
import Tidewell.Settings

// The whole panel: header, search bar, filter bar, the content (loading view, empty state or
// the port list), footer; the settings sheet over it and the kill confirmation alert. It gets
// the application's one state and hands it to every view below it.
Item {
    id: root
    objectName: "menuBarView"

    required property AppState appState
    // View-local state.
    property bool showSettings: false
    property string selectedPortId: ""
    property bool showKillConfirmation: false
    // The kill request that waits for confirmation (as the list raises it), or undefined.
    property var portToKill: undefined

    implicitWidth: 520
    implicitHeight: 560

    // The panel takes the keys that nothing inside it takes. Escape first empties the search; an
    // Escape left unaccepted goes on to the window, which closes the panel.
    focus: true
    Keys.onEscapePressed: event => {
        event.accepted = appState.searchText !== ""
        if (event.accepted)
            appState.searchText = ""
    }

    // Ends the port's process or stops its container, at once or after the alert.
    function requestKill(request) {
        if (!appState.showConfirmationDialogs) {
            appState.killPort(request.portId, request.number, request.pid)
            return
        }
        portToKill = request
        showKillConfirmation = true
    }

    function cancelKill() {
        AnalyticsManager.logClick("cancel_kill_process", "kill_confirmation_dialog")
        portToKill = undefined
    }

    function confirmKill() {
        if (portToKill !== undefined) {
            AnalyticsManager.logClick("confirm_kill_process", "kill_confirmation_dialog",
                                      { "port": portToKill.number })
            appState.killPort(portToKill.portId, portToKill.number, portToKill.pid)
        }
        portToKill = undefined
    }

    // The page view each time the panel comes on screen.
    OnScreenWatch {
        onCameOnScreen: AnalyticsManager.logPageView("menu_bar_view")
    }

    Connections {
        target: root.Window.window
        // A sheet, alert or menu that closes hands the keyboard to the window itself: it goes
        // back to what held it in the panel before (the search field, a button reached with
        // Tab), or to the panel, so that its keys keep working.
        function onActiveFocusItemChanged() {
            const window = root.Window.window
            const item = window.activeFocusItem
            if (item === window.contentItem) {
                root.restoreFocus(false)
                // A menu that closes hands the keyboard on once more after this.
                Qt.callLater(root.restoreFocus, true)
            } else if (item !== null && item !== root && root.holds(item)) {
                root.lastFocusItem = item
                root.lastFocusReason = root.focusReasonOf(item)
            }
        }
    }

    // The item of the panel itself (not of a sheet, alert or menu over it) that last had the
    // keyboard, and how it got it, so that a ring drawn for Tab comes back with it.
    property Item lastFocusItem: null
    property int lastFocusReason: Qt.OtherFocusReason

    // Gives the keyboard back to the panel's item that last held it, unless the panel has it
    // already, or, `later`, an alert or sheet opened meanwhile has it.
    function restoreFocus(later) {
        const window = root.Window.window
        const holder = window !== null ? window.activeFocusItem : null
        if (window === null || (later && (root.showSettings || root.showKillConfirmation))
            || (holder !== null && (holder === root || root.holds(holder))))
            return
        const previous = root.lastFocusItem
        if (previous !== null && previous.visible && previous.enabled && root.holds(previous))
            previous.forceActiveFocus(root.lastFocusReason)
        else
            root.forceActiveFocus()
    }

    // Whether `item` lies inside the panel's own views; popups lie on the window's overlay.
    function holds(item) {
        for (let ancestor = item.parent; ancestor !== null; ancestor = ancestor.parent) {
            if (ancestor === root)
                return true
        }
        return false
    }

    function focusReasonOf(item) {
        return item.focusReason !== undefined ? item.focusReason : Qt.OtherFocusReason
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 2 * Theme.spacing8
            color: Theme.controlBackground

            HeaderView {
                id: header
                objectName: "headerView"
                appState: root.appState
                x: Theme.spacing12
                width: parent.width - 2 * Theme.spacing12
                anchors.verticalCenter: parent.verticalCenter
                onShowSettingsRequested: root.showSettings = true
            }
        }

        Divider {}

        Item {
            Layout.fillWidth: true
            implicitHeight: searchBar.implicitHeight + 2 * Theme.spacing8

            SearchBarView {
                id: searchBar
                objectName: "searchBarView"
                appState: root.appState
                x: Theme.spacing12
                width: parent.width - 2 * Theme.spacing12
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Divider {}

        Item {
            Layout.fillWidth: true
            implicitHeight: filterBar.implicitHeight + 2 * Theme.spacing6

            Rectangle {
                anchors.fill: parent
                color: Theme.controlBackground
                opacity: 0.5
            }

            FilterBarView {
                id: filterBar
                objectName: "filterBarView"
                appState: root.appState
                x: Theme.spacing12
                width: parent.width - 2 * Theme.spacing12
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Divider {}

        // The content switch: a full scan shows the loading view, an empty list the empty
        // state, anything else the list.
        Item {
            id: content
            Layout.fillWidth: true
            Layout.fillHeight: true

            readonly property string shown: root.appState.isScanning ? "loading"
                                            : root.appState.filteredPortCount === 0 ? "empty" : "list"

            LoadingView {
                objectName: "loadingView"
                anchors.fill: parent
                visible: content.shown === "loading"
            }

            EmptyStateView {
                objectName: "emptyStateView"
                appState: root.appState
                anchors.fill: parent
                visible: content.shown === "empty"
            }

            ProcessListView {
                objectName: "processListView"
                appState: root.appState
                anchors.fill: parent
                visible: content.shown === "list"
                selectedPortId: root.selectedPortId
                onSelectedPortIdChanged: root.selectedPortId = selectedPortId
                onKillRequested: (request) => root.requestKill(request)
            }
        }

        Divider {}

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 2 * Theme.spacing6
            color: Theme.controlBackground

            FooterView {
                id: footer
                objectName: "footerView"
                appState: root.appState
                x: Theme.spacing12
                width: parent.width - 2 * Theme.spacing12
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // A new sheet, starting on its first tab, each time the settings are opened.
    Loader {
        id: settingsSheet
        active: root.showSettings
        sourceComponent: SettingsView {
            objectName: "settingsView"
            appState: root.appState
            onDismissed: root.showSettings = false
        }
    }

    // The kill confirmation: "Cancel" (also Escape) or the destructive action, the default button
    // (also Return). Closed without an answer (the panel closing), it forgets the port and logs
    // nothing.
    ModalSheet {
        id: killAlert
        objectName: "killConfirmation"

        function answer(confirmed) {
            settle(() => confirmed ? root.confirmKill() : root.cancelKill())
        }

        visible: root.showKillConfirmation
        width: 340
        padding: 20
        onClosed: {
            root.portToKill = undefined
            root.showKillConfirmation = false
        }

        contentItem: ColumnLayout {
            spacing: 10

            Shortcut {
                sequences: [StandardKey.Cancel]
                enabled: killAlert.visible && !killAlert.settled
                onActivated: killAlert.answer(false)
            }
            Shortcut {
                sequences: ["Return", "Enter"]
                enabled: killAlert.visible && !killAlert.settled
                onActivated: killAlert.answer(true)
            }

            Text {
                objectName: "killConfirmationTitle"
                Layout.fillWidth: true
                text: "Confirm Process Termination"
                textFormat: Text.PlainText
                font: Theme.titleFont
                color: Theme.primaryTextColor
                wrapMode: Text.Wrap
            }

            Text {
                id: killMessage
                objectName: "killConfirmationMessage"
                Layout.fillWidth: true
                text: root.portToKill !== undefined ? root.portToKill.killMessage : ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.primaryTextColor
                // Lines break between words (and after hyphens); a word is broken only when it
                // alone is wider than the line, which Text.Wrap would also do to any word that
                // merely does not fit the rest of a line.
                wrapMode: {
                    const words = text.replace(/-/g, "- ").split(/\s+/);
                    const widest = Math.max(0, ...words.map(word => messageMetrics.advanceWidth(word)));
                    return widest > width ? Text.Wrap : Text.WordWrap;
                }
                visible: text.length > 0

                FontMetrics {
                    id: messageMetrics
                    font: killMessage.font
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 8

                Item { Layout.fillWidth: true }

                SheetButton {
                    objectName: "cancelKillButton"
                    text: "Cancel"
                    onClicked: killAlert.answer(false)
                }

                SheetButton {
                    objectName: "confirmKillButton"
                    text: root.portToKill !== undefined ? root.portToKill.killButtonLabel : "Kill Process"
                    isDefault: true
                    isDestructive: true
                    onClicked: killAlert.answer(true)
                }
            }
        }
    }
}
