import QtQuick
import QtQuick.Controls
import Tidewell.Panel

// The scrolling list of the ports that the state lists (`appState.filteredPorts`): a flat list
// in their order, or, while the developer order is on, grouped by role under a header per
// group. A tap selects a row; a row's stop button raises `killRequested` with that row's Port
// record.
//
//     ProcessListView {
//         appState: root.appState
//         selectedPortId: root.selectedPortId            // "" when nothing is selected
//         onSelectedPortIdChanged: root.selectedPortId = selectedPortId
//         onKillRequested: port => root.requestKill(port)
//     }
//
// Selection is by port id ("<number>-<address>"), so a selected port stays selected across
// rescans for as long as a port with that number and address is listed. The list writes
// `selectedPortId` itself when a row is tapped; it never clears it.
//
// Delegates exist only for the rows in view, and are reused for other rows as the list
// scrolls and changes. Rows that come and go fade and scale in and out;
// every change of the listed ports moves rows over 0.15 s, a switch of the developer order over
// 0.2 s.
ListView {
    id: list

    required property AppState appState
    property string selectedPortId: ""
    signal killRequested(var port)

    // Whether the list is on screen; each time it comes on screen it logs a page view.
    readonly property bool isShown: visible && Window.window !== null && Window.window.visible
    readonly property int animationDuration: orderSwitch.running ? 200 : 150

    function select(entry) {
        list.selectedPortId = entry.portId;
        AnalyticsManager.logClick("select_port", "process_list_view",
                                  { "port": entry.number, "process": entry.hasProcess ? entry.processName : "unknown" });
    }

    objectName: "processList"
    clip: true
    spacing: 0
    topMargin: 1
    bottomMargin: 1
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true

    model: PortListModel {
        id: portModel
        grouped: list.appState.sortByDeveloperPriority
    }
    // The listed ports reach the model from C++: through JavaScript they would be copied
    // record by record on every rescan.
    PortListFeed {
        appState: list.appState
        model: portModel
    }

    function logShown() {
        AnalyticsManager.logPageView("process_list_view", { "port_count": portModel.count });
    }
    onIsShownChanged: {
        if (isShown)
            logShown();
    }
    Component.onCompleted: {
        if (isShown)
            logShown();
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

    ScrollBar.vertical: ScrollBar {
        id: scrollBar
        objectName: "scrollBar"
        policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    delegate: Column {
        id: entry

        required property int index
        required property var port
        required property string portId
        required property int number
        required property bool hasProcess
        required property string processName
        required property bool opensGroup
        required property int groupCategory
        required property int groupCount

        objectName: "listEntry"
        width: ListView.view.width - (scrollBar.visible ? scrollBar.width : 0)

        // Rows one apart; a group's first row sits right under its header.
        Item {
            width: 1
            height: (portModel.grouped ? !entry.opensGroup : entry.index > 0) ? 1 : 0
        }
        // Made only above the first row of a group.
        Loader {
            active: portModel.grouped && entry.opensGroup
            visible: active
            width: parent.width
            sourceComponent: Item {
                implicitHeight: header.implicitHeight + Theme.spacing8 + Theme.spacing4

                CategoryHeaderView {
                    id: header
                    x: Theme.spacing12
                    y: Theme.spacing8
                    width: parent.width - 2 * Theme.spacing12
                    category: entry.groupCategory
                    count: entry.groupCount
                }
            }
        }
        ProcessRowView {
            id: rowView
            width: parent.width
            appState: list.appState
            port: entry.port
            isSelected: entry.portId === list.selectedPortId
            onKillRequested: list.killRequested(entry.port)

            TapHandler {
                onTapped: list.select(entry)
            }
        }

        // A row that leaves the list waits in a pool to show another port later: a context
        // menu it had open belongs to the port it no longer shows.
        ListView.onPooled: rowView.closeContextMenus()
    }

    add: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: list.animationDuration; easing: Theme.easeInOut }
        NumberAnimation { property: "scale"; from: 0.99; to: 1; duration: list.animationDuration; easing: Theme.easeInOut }
    }
    remove: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: list.animationDuration; easing: Theme.easeInOut }
        NumberAnimation { property: "scale"; to: 0.99; duration: list.animationDuration; easing: Theme.easeInOut }
    }
    move: Transition {
        NumberAnimation { property: "y"; duration: list.animationDuration; easing: Theme.easeInOut }
    }
    displaced: Transition {
        NumberAnimation { property: "y"; duration: list.animationDuration; easing: Theme.easeInOut }
        // A row displaced while it was still fading in ends up whole.
        NumberAnimation { properties: "opacity,scale"; to: 1; duration: list.animationDuration; easing: Theme.easeInOut }
    }
}
