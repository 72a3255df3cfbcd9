import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewell.Base
import Tidewell.Panel

// One listening port in the panel's list: the port number, the process icon, the process (or
// container) name with its badges and details, and the favourite and stop actions. The row
// only changes favourites; a stop is handed on through `killRequested`, which the list turns
// into a request for this row's port.
//
//     ProcessRowView { appState: state; facts: ({ number: 3000, ... }); isSelected: ...; onKillRequested: ... }
//
// `facts` is what the row shows of its port: the roles of its row in PortListModel, read by
// name, as a plain object that stays whole while the row leaves the list.
Item {
    id: row

    required property AppState appState
    required property var facts
    property bool isSelected: false
    signal killRequested()

    readonly property bool isHovered: hover.hovered
    readonly property bool isFavorite: {
        appState.favorites;  // re-evaluate when the favourites change
        return appState.isFavorite(facts.number);
    }
    // Which icon the row draws (PortListModel.IconRule, 1 to 5).
    readonly property int iconRule: facts.iconRule

    // The process name as the usage events carry it.
    function eventProcessName() {
        return facts.hasProcess ? facts.processName : "unknown";
    }

    function toggleFavorite() {
        // The port number is read first: with only favourites listed, the toggle takes the row
        // out of the list at once.
        const number = facts.number;
        appState.toggleFavorite(number);
        AnalyticsManager.logClick("toggle_favorite", "process_list_view",
                                  { "port": number, "is_favorite": appState.isFavorite(number) });
        AnalyticsManager.logFeatureUsed("toggle_favorite", { "port": number });
    }

    function copyPortNumber() {
        Pasteboard.setString(String(facts.number));
        AnalyticsManager.logClick("copy_port", "process_list_view", { "port": facts.number });
        AnalyticsManager.logFeatureUsed("copy_port", { "port": facts.number });
    }

    function copyPID() {
        Pasteboard.setString(String(facts.pid));
        AnalyticsManager.logClick("copy_pid", "process_list_view", { "pid": facts.pid });
    }

    // The context menus are made when first asked for (most rows never need one) and then
    // kept with the row.
    property Menu portContextMenu: null
    property Menu pidContextMenu: null
    property Menu keyboardMenu: null
    function popupMenu(menu, menuComponent) {
        const shown = menu !== null ? menu : menuComponent.createObject(row, { "parent": row });
        shown.popup();
        return shown;
    }
    function closeContextMenus() {
        for (const menu of [portContextMenu, pidContextMenu, keyboardMenu]) {
            if (menu !== null)
                menu.close();
        }
    }

    // The menu key (or Shift+F10) on a row that has the keyboard: both copy actions in one menu
    // (the PID's only with a process), opened under the port number rather than at the pointer,
    // with its first item chosen so that the arrow keys and Return work at once. It is made for
    // each opening, from what the row shows then.
    function openKeyboardMenu() {
        if (keyboardMenu !== null)
            return;
        const menu = rowMenu.createObject(row, { "parent": row, "withPID": facts.hasProcess });
        menu.closed.connect(() => {
            keyboardMenu = null;
            menu.destroy();
        });
        keyboardMenu = menu;
        const below = portColumn.mapToItem(row, 0, portColumn.height);
        menu.popup(below.x, below.y);
        menu.currentIndex = 0;
    }
    readonly property bool menuOpen: keyboardMenu !== null && keyboardMenu.visible

    // The row's keyboard stops, the star and then the stop button. The list moves the keyboard
    // from row to row in their order (delegates exist only for the rows in view, so the window's
    // own Tab chain cannot do it); a click leaves the keyboard where it is (the search field).
    readonly property bool holdsKeyboard: favoriteButton.activeFocus || stopButton.activeFocus
    // Gives the keyboard to the row's first stop, or to its last one.
    function takeKeyboard(last, reason) {
        (last && stopButton.visible ? stopButton : favoriteButton).forceActiveFocus(reason);
    }
    // Moves the keyboard to the row's next stop (the previous one unless `forward`); false when
    // there is none in this row.
    function moveKeyboard(forward, reason) {
        if (forward && favoriteButton.activeFocus && stopButton.visible) {
            stopButton.forceActiveFocus(reason);
            return true;
        }
        if (!forward && stopButton.activeFocus) {
            favoriteButton.forceActiveFocus(reason);
            return true;
        }
        return false;
    }
    Keys.onPressed: event => {
        event.accepted = event.key === Qt.Key_Menu
                         || (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier);
        if (event.accepted)
            openKeyboardMenu();
    }

    function requestKill() {
        // Read everything the events need first: the request may change the list at once.
        const number = facts.number;
        const processName = eventProcessName();
        const button = facts.hasContainer ? "stop_container" : "kill_process";
        row.killRequested();
        AnalyticsManager.logClick(button, "process_list_view", { "port": number, "process": processName });
        AnalyticsManager.logPortKillAttempted(number, processName, true);
    }

    objectName: "processRow"
    implicitWidth: layout.implicitWidth + 2 * Theme.spacing12
    // Worked out from the fonts and from which lines the row shows, as the layout below stacks
    // them, rather than read from the layout: a layout finds its size only when the window
    // next lays out its items, and a list must know a row's height when it places the row.
    implicitHeight: Math.max(Theme.rowMinHeight, contentHeight + 2 * Theme.spacing8)
    readonly property real contentHeight: {
        const portColumn = Math.ceil(portNumberMetrics.height) + Theme.spacing2 + portLabelText.implicitHeight;
        const name = facts.hasContainer
            ? Math.ceil(containerNameMetrics.height) + Theme.spacing2 + Math.ceil(imageNameMetrics.height)
            : processNameText.implicitHeight;
        const nameLine = Math.max(name, facts.hasContainer || facts.isCritical ? Theme.badgeHeight : 0);
        const detailLine = Math.max(Theme.detailIconSize, Math.ceil(detailMetrics.height));
        const nameColumn = nameLine + (facts.hasProcess ? Theme.spacing4 + detailLine : 0);
        return Math.max(portColumn, Theme.rowDividerHeight, Theme.processIconSize, nameColumn, actionHeight);
    }
    readonly property real actionHeight: 24
    FontMetrics {
        id: containerNameMetrics
        font: Theme.processNameFont
    }
    FontMetrics {
        id: imageNameMetrics
        font: Theme.imageNameFont
    }
    FontMetrics {
        id: detailMetrics
        font: Theme.detailFont
    }

    HoverHandler {
        id: hover
    }

    // Two stacked backgrounds that fade in and out, so that selection wins over hover and
    // neither passes through a darkened mix on its way to or from clear.
    Rectangle {
        objectName: "hoverBackground"
        anchors.fill: parent
        radius: Theme.spacing8
        color: Theme.rowHoverBackground
        opacity: row.isHovered && !row.isSelected ? Theme.fadeInTarget : 0
        Behavior on opacity {
            NumberAnimation { duration: Theme.rowHoverDuration; easing: Theme.rowHoverEasing }
        }
    }
    Rectangle {
        objectName: "selectionBackground"
        anchors.fill: parent
        radius: Theme.spacing8
        color: Theme.rowSelectionBackground
        opacity: row.isSelected ? Theme.fadeInTarget : 0
        Behavior on opacity {
            NumberAnimation { duration: Theme.rowHoverDuration; easing: Theme.rowHoverEasing }
        }
    }

    RowLayout {
        id: layout
        objectName: "rowLayout"
        anchors.fill: parent
        anchors.leftMargin: Theme.spacing12
        anchors.rightMargin: Theme.spacing12
        anchors.topMargin: Theme.spacing8
        anchors.bottomMargin: Theme.spacing8
        spacing: Theme.spacing12

        ColumnLayout {
            id: portColumn
            objectName: "portColumn"
            Layout.preferredWidth: 65
            Layout.minimumWidth: 65
            Layout.maximumWidth: 65
            spacing: Theme.spacing2

            Text {
                id: portNumberText
                objectName: "portNumber"
                // Five digits of the port font are wider than the column on Linux's fonts: a
                // number that does not fit is drawn smaller, centred on the same line.
                Layout.fillWidth: true
                Layout.preferredHeight: portNumberMetrics.height
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                text: String(facts.number)
                textFormat: Text.PlainText
                font: Theme.portNumberFont
                color: Theme.primaryTextColor

                FontMetrics {
                    id: portNumberMetrics
                    font: Theme.portNumberFont
                }
            }
            Text {
                id: portLabelText
                Layout.alignment: Qt.AlignHCenter
                text: "PORT"
                font: Theme.portLabelFont
                color: Theme.secondaryTextColor
            }

            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: row.portContextMenu = row.popupMenu(row.portContextMenu, portMenu)
            }
        }

        Rectangle {
            objectName: "divider"
            Layout.preferredWidth: 1
            Layout.preferredHeight: Theme.rowDividerHeight
            color: Theme.separatorColor
        }

        Loader {
            id: icon
            objectName: "processIcon"
            Layout.preferredWidth: Theme.processIconSize
            Layout.preferredHeight: Theme.processIconSize
            sourceComponent: {
                switch (facts.iconRule) {
                case PortListModel.NoProcessTile:
                    return noProcessTile;
                case PortListModel.ApplicationIcon:
                    return applicationIcon;
                default:
                    return processIcon;
                }
            }
        }

        ColumnLayout {
            objectName: "nameColumn"
            Layout.fillWidth: true
            spacing: Theme.spacing4

            RowLayout {
                spacing: Theme.spacing6

                Text {
                    id: processNameText
                    objectName: "processName"
                    visible: !facts.hasContainer
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)  // layouts round down to whole pixels
                    text: facts.hasProcess ? facts.processName : "Unknown"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Theme.processNameFont
                    color: Theme.primaryTextColor
                }
                // The container's parts are made only for the rows of containers.
                Loader {
                    active: facts.hasContainer
                    visible: active
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)  // layouts round down to whole pixels
                    sourceComponent: ColumnLayout {
                        spacing: Theme.spacing2

                        Text {
                            objectName: "containerName"
                            Layout.fillWidth: true
                            text: facts.containerName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: Theme.processNameFont
                            color: Theme.primaryTextColor
                        }
                        Text {
                            objectName: "imageName"
                            Layout.fillWidth: true
                            text: facts.imageName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: Theme.imageNameFont
                            color: Theme.secondaryTextColor
                        }
                    }
                }
                Loader {
                    active: facts.hasContainer
                    visible: active
                    sourceComponent: DockerBadge {}
                }
                Loader {
                    active: facts.isCritical
                    visible: active
                    sourceComponent: SystemBadge {}
                }
                Item {
                    Layout.fillWidth: true
                }
            }

            RowLayout {
                objectName: "detailLine"
                visible: facts.hasProcess
                spacing: Theme.spacing12

                DetailItem {
                    id: pidItem
                    objectName: "pidDetail"
                    symbol: "number.square"
                    text: "PID " + facts.pid
                    whole: true

                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: row.pidContextMenu = row.popupMenu(row.pidContextMenu, pidMenu)
                    }
                }
                DetailItem {
                    objectName: "userDetail"
                    symbol: "person"
                    text: facts.user
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)  // layouts round down to whole pixels
                }
                Loader {
                    active: facts.hasContainer
                    visible: active
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)  // layouts round down to whole pixels
                    sourceComponent: DetailItem {
                        objectName: "containerDetail"
                        symbol: "shippingbox"
                        text: facts.containerID
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
            }
        }

        RowLayout {
            id: actions
            objectName: "actions"
            spacing: Theme.spacing8
            // Drawn whole while the pointer is over the row, or a button of it has the keyboard
            // through Tab (its ring in the full accent colour) or the menu opened from it.
            opacity: row.isHovered || favoriteButton.visualFocus || stopButton.visualFocus || row.menuOpen
                     ? Theme.fadeInTarget : 0.3
            Behavior on opacity {
                NumberAnimation { duration: Theme.rowHoverDuration; easing: Theme.rowHoverEasing }
            }

            AbstractButton {
                id: favoriteButton
                objectName: "favoriteButton"
                implicitWidth: 20
                implicitHeight: row.actionHeight
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                onClicked: row.toggleFavorite()

                FocusRing {
                    control: favoriteButton
                    controlRadius: 4
                }

                PanelToolTip {
                    text: "Toggle favorite"
                    clearOf: actions
                    visible: favoriteButton.hovered
                }

                contentItem: Item {
                    Symbol {
                        objectName: "favoriteSymbol"
                        anchors.centerIn: parent
                        name: row.isFavorite ? "star.fill" : "star"
                        size: Theme.buttonIconSize
                        color: row.isFavorite ? Theme.favoriteColor : Theme.secondaryTextColor
                    }
                }
            }

            AbstractButton {
                id: stopButton
                objectName: "stopButton"
                visible: !facts.isCritical
                implicitWidth: 24
                implicitHeight: row.actionHeight
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                onClicked: row.requestKill()

                FocusRing {
                    control: stopButton
                    controlRadius: 12
                }

                PanelToolTip {
                    text: facts.hasContainer ? "Stop container" : "Kill process"
                    clearOf: actions
                    visible: stopButton.hovered
                }

                contentItem: Item {
                    Rectangle {
                        objectName: "stopCircle"
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        radius: 12
                        color: Theme.destructiveColor
                        opacity: row.isHovered ? 0.15 : 0.1
                        Behavior on opacity {
                            NumberAnimation { duration: Theme.rowHoverDuration; easing: Theme.rowHoverEasing }
                        }
                    }
                    Symbol {
                        objectName: "stopSymbol"
                        anchors.centerIn: parent
                        name: facts.hasContainer ? "stop.circle.fill" : "xmark.circle.fill"
                        size: Theme.buttonIconSize + 2
                        color: Theme.destructiveColor
                    }
                }
            }
        }
    }

    // One item of the detail line: a small symbol and a caption, cut to one line unless
    // `whole` (the PID is always shown whole).
    component DetailItem: RowLayout {
        id: detail
        property string symbol
        property string text
        property bool whole: false

        spacing: Theme.spacing4

        Symbol {
            name: detail.symbol
            size: Theme.detailIconSize
            color: Theme.secondaryTextColor
        }
        Text {
            objectName: detail.objectName + "Text"
            Layout.fillWidth: !detail.whole
            Layout.minimumWidth: detail.whole ? implicitWidth : 0
            text: detail.text
            textFormat: Text.PlainText
            elide: detail.whole ? Text.ElideNone : Text.ElideRight
            maximumLineCount: 1
            font: Theme.detailFont
            color: Theme.secondaryTextColor
        }
    }

    // The row's context menus, drawn in the panel's own colours in light and dark.
    component ContextMenu: Menu {
        topPadding: Theme.spacing4
        bottomPadding: Theme.spacing4
        background: Rectangle {
            implicitWidth: 180
            radius: Theme.spacing6
            color: Theme.windowBackground
            border.width: 1
            border.color: Theme.separatorColor
        }
    }

    // A menu item with the copy symbol before its text.
    component CopyMenuItem: MenuItem {
        id: menuItem
        readonly property color foreground: highlighted ? "white" : Theme.primaryTextColor

        // Neither checkable nor a submenu: no check mark or arrow images.
        indicator: null
        arrow: null
        leftPadding: Theme.spacing8
        rightPadding: Theme.spacing12
        contentItem: Row {
            spacing: Theme.spacing6
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "doc.on.doc"
                size: Theme.buttonIconSize
                color: menuItem.foreground
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: menuItem.text
                font: menuItem.font
                color: menuItem.foreground
            }
        }
        background: Rectangle {
            x: Theme.spacing4
            width: menuItem.width - 2 * Theme.spacing4
            radius: Theme.spacing4
            color: menuItem.highlighted ? Theme.accentFillColor : "transparent"
        }
    }

    Component {
        id: portMenu
        ContextMenu {
            objectName: "portMenu"
            CopyMenuItem {
                objectName: "copyPortNumberItem"
                text: "Copy Port Number"
                onTriggered: row.copyPortNumber()
            }
        }
    }

    Component {
        id: pidMenu
        ContextMenu {
            objectName: "pidMenu"
            CopyMenuItem {
                objectName: "copyPIDItem"
                text: "Copy PID"
                onTriggered: row.copyPID()
            }
        }
    }

    Component {
        id: rowMenu
        ContextMenu {
            required property bool withPID
            objectName: "rowMenu"
            Component.onCompleted: {
                if (!withPID)
                    removeItem(pidItem);
            }
            CopyMenuItem {
                objectName: "rowCopyPortNumberItem"
                text: "Copy Port Number"
                onTriggered: row.copyPortNumber()
            }
            CopyMenuItem {
                id: pidItem
                objectName: "rowCopyPIDItem"
                text: "Copy PID"
                onTriggered: row.copyPID()
            }
        }
    }

    Component {
        id: noProcessTile
        Rectangle {
            objectName: "noProcessTile"
            radius: Theme.spacing6
            color: Qt.rgba(Theme.tertiaryTextColor.r, Theme.tertiaryTextColor.g, Theme.tertiaryTextColor.b,
                           Theme.tertiaryTextColor.a * 0.1)
            Symbol {
                anchors.centerIn: parent
                name: "app.dashed"
                size: 16
                color: Theme.secondaryTextColor
            }
        }
    }

    Component {
        id: applicationIcon
        AppIconView {
            objectName: "appIconView"
            path: facts.appIconPath
            size: Theme.processIconSize
        }
    }

    Component {
        id: processIcon
        ProcessIconView {
            objectName: "processIconView"
            processName: facts.iconName
            size: Theme.processIconSize
        }
    }
}
