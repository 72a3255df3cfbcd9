import QtQuick
import QtQuick.Controls
import Tidewell.Base
import Tidewell.Settings

// The "About" page of the settings sheet: the application's symbol, name, version and
// description, the state of the update check with the download button when a newer version
// exists, and the website and support links. Each time the page is shown it starts a new
// update check.
Column {
    id: about

    // The update checker the page shows; the shared one unless a test hands in another.
    property VersionManager versionManager: VersionManager
    // The release's addresses (settings of the build).
    property string websiteURL: BuildSettings.websiteURL
    property string supportEmail: BuildSettings.supportEmail
    property string releasesURL: BuildSettings.releasesURL

    readonly property string currentVersion: versionManager ? versionManager.currentVersion : ""
    readonly property bool hasResult: versionManager !== null && versionManager.hasLatestVersionInfo
    // Whether the last answer names a newer version, and whether it requires or recommends one.
    readonly property bool updateAvailable: hasResult && isBelow(versionManager.latestVersion)
    readonly property bool updateRequired: hasResult && isBelow(versionManager.requireVersion)
    readonly property bool updateRecommended: hasResult && isBelow(versionManager.recommendVersion)
    // The status line: the first of these that applies.
    readonly property string status: versionManager === null ? "none"
                                     : versionManager.isLoading ? "checking"
                                     : hasResult ? (updateAvailable ? "updateAvailable" : "upToDate")
                                     : versionManager.hasError ? "error"
                                     : "none"

    function isBelow(version) {
        return versionManager.compareVersions(currentVersion, version) === -1;
    }

    function checkForUpdatesOnAppear() {
        if (versionManager)
            versionManager.checkForUpdates();
    }

    function downloadUpdate() {
        AnalyticsManager.logClick("download_update", "settings_about");
        AnalyticsManager.logEvent("update_download_clicked");
        LinkOpener.open(releasesURL);
    }

    function openWebsite() {
        LinkOpener.open(websiteURL);
        AnalyticsManager.logClick("website_link", "settings_about");
    }

    function openSupportEmail() {
        LinkOpener.open("mailto:" + supportEmail);
        AnalyticsManager.logClick("support_email", "settings_about");
    }

    onVisibleChanged: if (visible) checkForUpdatesOnAppear()
    Component.onCompleted: if (visible) checkForUpdatesOnAppear()

    padding: 16
    spacing: 20

    Symbol {
        objectName: "appSymbol"
        anchors.horizontalCenter: parent.horizontalCenter
        name: "network.badge.shield.half.filled"
        size: 64
        color: Theme.accentColor
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        Text {
            objectName: "appName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tidewell"
            textFormat: Text.PlainText
            font: TextStyle.largeTitle
            color: Theme.primaryTextColor
        }

        Text {
            objectName: "versionText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Version " + about.currentVersion
            textFormat: Text.PlainText
            font: TextStyle.callout
            color: Theme.secondaryTextColor
        }

        Row {
            objectName: "checkingRow"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: about.status === "checking"
            spacing: 4

            ProgressSpinner {
                anchors.verticalCenter: parent.verticalCenter
                scale: 0.7
                running: parent.visible
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Checking for updates..."
                textFormat: Text.PlainText
                font: TextStyle.caption
                color: Theme.secondaryTextColor
            }
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: about.status === "updateAvailable"
            spacing: 4

            Row {
                id: updateRow

                readonly property color tint: about.updateRequired ? Theme.red : Theme.orange

                objectName: "updateRow"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4

                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "exclamationmark.circle.fill"
                    size: 12
                    color: updateRow.tint
                }
                Text {
                    objectName: "updateText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Update available: v" + (about.versionManager ? about.versionManager.latestVersion : "")
                    textFormat: Text.PlainText
                    font: TextStyle.caption
                    color: updateRow.tint
                }
            }

            Text {
                objectName: "updateNote"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: about.updateRequired || about.updateRecommended
                text: about.updateRequired ? "Required update for continued use" : "Recommended update"
                textFormat: Text.PlainText
                font: TextStyle.caption2
                color: about.updateRequired ? Theme.red : Theme.orange
            }
        }

        Row {
            objectName: "upToDateRow"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: about.status === "upToDate"
            spacing: 4

            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark.circle.fill"
                size: 12
                color: Theme.green
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "You're up to date!"
                textFormat: Text.PlainText
                font: TextStyle.caption
                color: Theme.green
            }
        }

        Text {
            objectName: "errorText"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: about.status === "error"
            text: "Unable to check for updates"
            textFormat: Text.PlainText
            font: TextStyle.caption
            color: Theme.red
        }
    }

    Text {
        objectName: "description"
        width: about.width - about.leftPadding - about.rightPadding
        text: "A developer-friendly menubar app for managing network ports on Linux"
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        font: TextStyle.callout
        color: Theme.primaryTextColor
    }

    Button {
        id: downloadButton

        objectName: "downloadButton"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: about.updateAvailable
        leftPadding: 12
        rightPadding: 12
        topPadding: 6
        bottomPadding: 6
        hoverEnabled: true
        text: "Download Update"
        font: TextStyle.callout

        focusPolicy: Qt.TabFocus
        onClicked: about.downloadUpdate()

        FocusRing {
            control: downloadButton
            controlRadius: 6
        }

        contentItem: Row {
            spacing: 6

            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.down.circle.fill"
                size: 14
                color: "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: downloadButton.text
                textFormat: Text.PlainText
                font.family: downloadButton.font.family
                font.pixelSize: downloadButton.font.pixelSize
                font.weight: Font.Medium
                color: "white"
            }
        }

        background: Rectangle {
            radius: 6
            color: downloadButton.down ? Qt.darker(Theme.accentFillColor, 1.15)
                                       : downloadButton.hovered ? Qt.lighter(Theme.accentFillColor, 1.08)
                                                                : Theme.accentFillColor
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        LinkButton {
            objectName: "websiteLink"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Website"
            font: TextStyle.callout
            onClicked: about.openWebsite()
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4

            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "envelope"
                size: 11
                color: Theme.primaryTextColor
            }
            LinkButton {
                objectName: "supportLink"
                anchors.verticalCenter: parent.verticalCenter
                text: about.supportEmail
                font: TextStyle.callout
                onClicked: about.openSupportEmail()
            }
        }
    }
}
