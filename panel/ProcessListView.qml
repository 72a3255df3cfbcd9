import QtQuick
import QtQuick.Controls
import Tidewell.Base
import Tidewell.Panel

// The scrolling list of the ports that the state lists (`appState.filteredPorts`): a flat list
// in their order, or, while the developer order is on, grouped by role under a header per
// group. A tap selects a row; a row's stop button raises `killRequested` with what a kill of
// that row's port needs: `{ portId, number, pid, killMessage, killButtonLabel }`, as the row
// shows them now (AppState.killPort takes the id, the number and the PID).
//
//     ProcessListView {
//         appState: root.appState
//         selectedPortId: root.selectedPortId            // "" when nothing is selected
//         onSelectedPortIdChanged: root.selectedPortId = selectedPortId
//         onKillRequested: request => root.requestKill(request)
//     }
//
// Selection is by port id ("<number>-<address>"), so a selected port stays selected across
// rescans for as long as a port with that number and address is listed. The list writes
// `selectedPortId` itself when a row is tapped; it never clears it.
//
// Delegates exist only for the rows in view, and are reused for other rows as the list
// scrolls and changes. Rows that come and go fade and scale in and out;
// every change of the listed ports moves rows over 0.15 s, a switch of the developer order over
// 0.2 s, and the change a refresh brings over the timing the state gives for it.
ListView {
    id: list

    required property AppState appState
    property string selectedPortId: ""
    signal killRequested(var request)

    readonly property int animationDuration: refreshChange.latest ? refreshChange.durationMs
                                             : orderSwitch.running ? 200 : 150
    readonly property var animationEasing: refreshChange.latest ? refreshChange.easing : Theme.easeInOut

    function select(entry) {
        list.selectedPortId = entry.portId;
        AnalyticsManager.logClick("select_port", "process_list_view",
                                  { "port": entry.number, "process": entry.hasProcess ? entry.processName : "unknown" });
    }

    objectName: "processList"
    clip: true
    // Rows one apart. A header sits 8 below the row above it and 4 above its first row; the
    // list itself starts 1 below its top, and a grouped list starts with a header.
    spacing: 1
    topMargin: portModel.grouped ? 2 : 1
    // A list at its top stays at its top when the margin changes with the grouping.
    property real previousTopMargin: topMargin
    onTopMarginChanged: {
        if (contentY === -previousTopMargin)
            contentY = -topMargin;
        previousTopMargin = topMargin;
    }
    bottomMargin: 1
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true

    // The model follows the state's list and developer order in C++.
    model: PortListModel {
        id: portModel
        appState: list.appState
    }

    // The ports shown are the state's listed ports: the model may take them in only after the
    // list has come back on screen.
    OnScreenWatch {
        onCameOnScreen: AnalyticsManager.logPageView("process_list_view",
                                                     { "port_count": list.appState.filteredPortCount });
    }

    // Moves that a switch of the developer order starts take the longer duration.
    Connections {
        target: list.appState
        function onSortByDeveloperPriorityChanged() {
            orderSwitch.restart();
        }
    }
    Timer {
        id: orderSwitch
        interval: 200
    }

    // A refresh stores its ports as one animated change, between animatedChangeBegan() and
    // animatedChangeEnded(). The list moves its rows at its next polish, after the bracket has
    // closed, so the timing the state gives holds until the listed ports change outside one.
    QtObject {
        id: refreshChange
        property bool latest: false
        property bool open: false
        property int durationMs: 0
        property var easing: Theme.easeInOut
    }
    Connections {
        target: list.appState
        function onAnimatedChangeBegan(durationMs, easing) {
            refreshChange.durationMs = durationMs;
            refreshChange.easing = easing;
            refreshChange.open = true;
            refreshChange.latest = true;
        }
        function onAnimatedChangeEnded() {
            refreshChange.open = false;
        }
        function onFilteredPortsChanged() {
            if (!refreshChange.open) {
                refreshChange.latest = false;
            }
        }
    }

    // The keyboard in the list. The rows' buttons are not in the window's Tab chain: its order
    // is that of the delegates, which are made only for the rows in view and reused out of
    // order. The list takes Tab and Shift+Tab from them instead and moves the keyboard itself,
    // through the rows from top to bottom, each row's buttons from left to right, scrolling
    // each row it reaches fully into view first. In the window's chain the list is this one
    // entry: reached with Tab it hands the keyboard to the first row, with Shift+Tab to the last.
    Control {
        id: keyboardEntry
        objectName: "listKeyboardEntry"
        focusPolicy: Qt.TabFocus
        // Handed on once this change of focus is over: a second change from inside the first
        // would pass the keyboard through the window itself on its way.
        onActiveFocusChanged: {
            if (activeFocus)
                Qt.callLater(handOn, focusReason);
        }
        function handOn(reason) {
            if (!activeFocus)
                return;
            const forward = reason !== Qt.BacktabFocusReason;
            const row = portModel.nextPortRow(forward ? -1 : portModel.count, forward);
            if (row >= 0)
                list.giveKeyboardTo(row, !forward, reason);
        }
    }

    // Scrolls the port row `row` fully into view, with its group's header when it is the
    // group's first row, and gives it the keyboard: its first button, or its last one.
    function giveKeyboardTo(row, last, reason) {
        if (row > 0 && portModel.nextPortRow(row, false) !== row - 1)
            positionViewAtIndex(row - 1, ListView.Contain);
        positionViewAtIndex(row, ListView.Contain);
        const entry = itemAtIndex(row);
        if (entry !== null && entry.item !== null)
            entry.item.takeKeyboard(last, reason);
    }

    function keyboardAfterRemoval(removedRow) {
        let row = portModel.nextPortRow(removedRow - 1, true);
        if (row < 0)
            row = portModel.nextPortRow(portModel.count, false);
        if (row >= 0)
            giveKeyboardTo(row, false, Qt.TabFocusReason);
    }

    // The delegate that holds `item`, or null.
    function entryHolding(item) {
        for (let at = item; at !== null; at = at.parent) {
            if (at.parent === list.contentItem)
                return at.objectName === "listEntry" ? at : null;
        }
        return null;
    }

    function moveKeyboard(event, forward) {
        const entry = entryHolding(list.Window.activeFocusItem);
        event.accepted = entry !== null;
        if (entry === null)
            return;
        const reason = forward ? Qt.TabFocusReason : Qt.BacktabFocusReason;
        if (entry.item.moveKeyboard(forward, reason)) {
            positionViewAtIndex(entry.index, ListView.Contain);
            return;
        }
        const next = portModel.nextPortRow(entry.index, forward);
        if (next >= 0) {
            giveKeyboardTo(next, !forward, reason);
        } else {
            // Past the first or last row: on to what comes before or after the list.
            const outside = keyboardEntry.nextItemInFocusChain(forward);
            if (outside !== null)
                outside.forceActiveFocus(reason);
        }
    }
    Keys.onTabPressed: event => moveKeyboard(event, !(event.modifiers & Qt.ShiftModifier))
    Keys.onBacktabPressed: event => moveKeyboard(event, false)

    ScrollBar.vertical: ScrollBar {
        id: scrollBar
        objectName: "scrollBar"
        policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    // A group's header is a row of its own, of a height that never changes, and each port row
    // is as high as what it shows: regrouping the list only inserts, removes and moves rows,
    // so every row keeps its height while it moves.
    delegate: Loader {
        id: entry

        // Each role the row shows is a typed property of its own: Qt keeps these as they were
        // while the row fades out after leaving the model, or waits in the pool, where its
        // `model` already reads as undefined.
        required property int index
        required property bool isHeader
        required property string portId
        required property int number
        required property bool hasProcess
        required property string processName
        required property int pid
        required property string user
        required property bool hasContainer
        required property string containerName
        required property string containerID
        required property string imageName
        required property bool isCritical
        required property int iconRule
        required property string appIconPath
        required property string iconName
        required property string killMessage
        required property string killButtonLabel
        required property int groupCategory
        required property string groupLabel
        required property int groupCount

        objectName: isHeader ? "headerEntry" : "listEntry"
        // A delegate can go back to the pool while a transition still moves or fades it, and Qt
        // then leaves it on screen: it is hidden here, and comes back whole. A row's menus
        // belong to the port it no longer shows.
        ListView.onPooled: {
            visible = false;
            if (!isHeader && item !== null)
                item.closeContextMenus();
        }
        // A row that leaves the list with the keyboard (its star pressed with only favourites
        // listed) hands it to the row that takes its place, or to the new last row.
        ListView.onRemove: {
            if (!isHeader && item !== null && item.holdsKeyboard)
                Qt.callLater(list.keyboardAfterRemoval, index);
        }
        ListView.onReused: {
            visible = true;
            opacity = 1;
            scale = 1;
        }
        // By the bar's policy rather than its visibility, which also follows the list's own:
        // the list coming on screen would make the bar and every row's width depend on each
        // other.
        width: ListView.view.width - (scrollBar.policy === ScrollBar.AlwaysOn ? scrollBar.width : 0)
        sourceComponent: isHeader ? headerEntry : portEntry

        Component {
            id: headerEntry
            // 8 above the header and 4 below it, less the list's spacing on either side.
            Item {
                implicitHeight: Theme.spacing8 - list.spacing + header.implicitHeight + Theme.spacing4 - list.spacing

                CategoryHeaderView {
                    id: header
                    x: Theme.spacing12
                    y: Theme.spacing8 - list.spacing
                    width: parent.width - 2 * Theme.spacing12
                    height: implicitHeight
                    category: entry.groupCategory
                    label: entry.groupLabel
                    count: entry.groupCount
                }
            }
        }
        Component {
            id: portEntry
            ProcessRowView {
                id: rowView
                appState: list.appState
                facts: ({
                    "number": entry.number,
                    "hasProcess": entry.hasProcess,
                    "processName": entry.processName,
                    "pid": entry.pid,
                    "user": entry.user,
                    "hasContainer": entry.hasContainer,
                    "containerName": entry.containerName,
                    "containerID": entry.containerID,
                    "imageName": entry.imageName,
                    "isCritical": entry.isCritical,
                    "iconRule": entry.iconRule,
                    "appIconPath": entry.appIconPath,
                    "iconName": entry.iconName
                })
                isSelected: entry.portId === list.selectedPortId
                onKillRequested: list.killRequested({
                    "portId": entry.portId,
                    "number": entry.number,
                    "pid": entry.pid,
                    "killMessage": entry.killMessage,
                    "killButtonLabel": entry.killButtonLabel
                })

                TapHandler {
                    onTapped: list.select(entry)
                }
            }
        }
    }

    add: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: Theme.fadeInTarget; duration: list.animationDuration; easing: list.animationEasing }
        NumberAnimation { property: "scale"; from: 0.99; to: 1; duration: list.animationDuration; easing: list.animationEasing }
    }
    remove: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: list.animationDuration; easing: list.animationEasing }
        NumberAnimation { property: "scale"; to: 0.99; duration: list.animationDuration; easing: list.animationEasing }
    }
    move: Transition {
        NumberAnimation { property: "y"; duration: list.animationDuration; easing: list.animationEasing }
    }
    displaced: Transition {
        NumberAnimation { property: "y"; duration: list.animationDuration; easing: list.animationEasing }
        // A row displaced while it was still fading in ends up whole.
        NumberAnimation { property: "opacity"; to: Theme.fadeInTarget; duration: list.animationDuration; easing: list.animationEasing }
        NumberAnimation { property: "scale"; to: 1; duration: list.animationDuration; easing: list.animationEasing }
    }
}
