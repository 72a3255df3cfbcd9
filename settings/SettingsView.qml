import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidewell.Base
import Tidewell.Settings

// The settings sheet: a modal 500 by 400 sheet over the panel, inside the panel's window, with
// a header, a segmented bar of four tabs, the chosen page in a scroll area, and a footer with
// "Reset to Defaults", "Cancel" (Escape) and "Save" (Return). The pages act on the one AppState
// at once; the footer saves the flags, resets them, or closes the sheet.
//
// A sheet opens as soon as it is created and is meant to be created for each showing, so that
// every showing starts on the "General" tab:
//
//     Loader {
//         active: showSettings
//         sourceComponent: SettingsView { appState: root.appState; onDismissed: showSettings = false }
//     }
//
// `dismissed` comes once the sheet has closed, whatever closed it (its close button, "Cancel",
// "Save", Escape, Return, or a close() from outside), so that whoever presented it forgets it
// on every route and can present a new one.
ModalSheet {
    id: sheet

    required property AppState appState
    // The About page's update checker: the shared one unless a test hands in another.
    property VersionManager versionManager: VersionManager
    // The identifier of the shown tab.
    property string selectedTab: "general"

    signal dismissed()

    // The tabs in the order of the bar: title and identifier.
    readonly property var tabs: [
        { title: "General", value: "general" },
        { title: "Display", value: "display" },
        { title: "Advanced", value: "advanced" },
        { title: "About", value: "about" }
    ]

    // The close button and "Cancel". Nothing is reverted: what the pages changed stays in force.
    function dismissSheet(buttonName) {
        settle(() => AnalyticsManager.logClick(buttonName, "settings_view"));
    }

    function saveAndClose() {
        settle(() => {
            AnalyticsManager.logClick("save", "settings_view");
            appState.saveSettings();
            // Stops the running timer first: the next automatic rescan comes a full interval from now.
            appState.startAutoRefresh();
        });
    }

    // Gives the five stored flags their defaults and stores them. The sheet stays open; a shown
    // page reports the flags whose value this changed at its next update.
    function resetToDefaults() {
        AnalyticsManager.logClick("reset_to_defaults", "settings_view");
        appState.resetSettings();
        appState.startAutoRefresh();
    }

    onSelectedTabChanged: {
        AnalyticsManager.logPageView("settings_" + selectedTab);
        AnalyticsManager.logClick("settings_tab_" + selectedTab, "settings_view");
    }
    onAboutToShow: AnalyticsManager.logPageView("settings_view")
    onClosed: dismissed()

    objectName: "settingsSheet"
    visible: true
    width: 500
    height: 400
    // Inside the background's border.
    padding: 1

    contentItem: ColumnLayout {
        spacing: 0

        Shortcut {
            sequences: [StandardKey.Cancel]
            onActivated: sheet.dismissSheet("cancel")
        }
        Shortcut {
            sequences: ["Return", "Enter"]
            onActivated: sheet.saveAndClose()
        }

        // Header: title and close button on the control background.
        SheetBar {
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 24
            roundedEdge: Qt.TopEdge

            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.margins: 16
                anchors.topMargin: 12
                anchors.bottomMargin: 12

                Text {
                    text: "Settings"
                    textFormat: Text.PlainText
                    font: TextStyle.title2
                    color: Theme.primaryTextColor
                    Layout.alignment: Qt.AlignVCenter
                }
                Item {
                    Layout.fillWidth: true
                }
                AbstractButton {
                    id: closeButton

                    objectName: "closeButton"
                    Layout.alignment: Qt.AlignVCenter
                    implicitWidth: 20
                    implicitHeight: 20
                    hoverEnabled: true
                    focusPolicy: Qt.TabFocus
                    Accessible.name: "Close"

                    onClicked: sheet.dismissSheet("close")

                    FocusRing {
                        control: closeButton
                        controlRadius: 10
                    }

                    contentItem: Symbol {
                        name: "xmark.circle"
                        size: 18
                        color: closeButton.hovered || closeButton.down ? Theme.primaryTextColor
                                                                       : Theme.secondaryTextColor
                    }
                }
            }
        }

        Divider {
            Layout.fillWidth: true
        }

        SegmentedControl {
            objectName: "tabBar"
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            segments: sheet.tabs
            value: sheet.selectedTab
            onActivated: value => sheet.selectedTab = value
        }

        ScrollView {
            id: pageArea

            objectName: "pageArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            ScrollBar.vertical.policy: contentHeight > height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            // A control of the page that gets the keyboard is scrolled fully into view, its
            // focus ring with it, so that Tab never rests on something out of sight.
            function reveal(item) {
                const flickable = pageArea.contentItem;
                let inPage = false;
                for (let at = item; at && !inPage; at = at.parent)
                    inPage = at.parent === flickable.contentItem;
                if (!inPage)
                    return;
                const margin = 8;
                const place = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height);
                const top = place.y - margin;
                const bottom = place.y + place.height + margin;
                if (top < flickable.contentY)
                    flickable.contentY = Math.max(0, top);
                else if (bottom > flickable.contentY + flickable.height)
                    flickable.contentY = Math.max(0, Math.min(bottom, flickable.contentHeight) - flickable.height);
            }
            Connections {
                target: pageArea.Window.window
                function onActiveFocusItemChanged() {
                    pageArea.reveal(pageArea.Window.activeFocusItem);
                }
            }

            Column {
                width: pageArea.availableWidth
                padding: 16
                topPadding: 4
                spacing: 20

                Loader {
                    objectName: "pageLoader"
                    width: parent.width - parent.leftPadding - parent.rightPadding
                    sourceComponent: sheet.selectedTab === "general" ? generalPage
                                   : sheet.selectedTab === "display" ? displayPage
                                   : sheet.selectedTab === "advanced" ? advancedPage
                                   : sheet.selectedTab === "about" ? aboutPage
                                   : null
                }
            }
        }

        Divider {
            Layout.fillWidth: true
        }

        // Footer: the three actions on the control background.
        SheetBar {
            Layout.fillWidth: true
            implicitHeight: footerRow.implicitHeight + 24
            roundedEdge: Qt.BottomEdge

            RowLayout {
                id: footerRow
                anchors.fill: parent
                anchors.margins: 16
                anchors.topMargin: 12
                anchors.bottomMargin: 12
                spacing: 8

                LinkButton {
                    objectName: "resetButton"
                    text: "Reset to Defaults"
                    focusPolicy: Qt.TabFocus
                    onClicked: sheet.resetToDefaults()
                }
                Item {
                    Layout.fillWidth: true
                }
                SheetButton {
                    objectName: "cancelButton"
                    text: "Cancel"
                    focusPolicy: Qt.TabFocus
                    onClicked: sheet.dismissSheet("cancel")
                }
                SheetButton {
                    objectName: "saveButton"
                    text: "Save"
                    isDefault: true
                    focusPolicy: Qt.TabFocus
                    onClicked: sheet.saveAndClose()
                }
            }
        }
    }

    Component {
        id: generalPage
        GeneralSettingsView {
            objectName: "generalPage"
            appState: sheet.appState
        }
    }
    Component {
        id: displayPage
        DisplaySettingsView {
            objectName: "displayPage"
            appState: sheet.appState
        }
    }
    Component {
        id: advancedPage
        AdvancedSettingsView {
            objectName: "advancedPage"
            enableCLI: false
            enableNotifications: false
        }
    }
    Component {
        id: aboutPage
        AboutView {
            objectName: "aboutPage"
            versionManager: sheet.versionManager
        }
    }
}
