import QtQuick
import QtQuick.Controls
import Tidewell.Base

// A modal sheet over the window, centred on it above a dimmed backdrop: it fades and grows a
// little as it opens and fades as it closes. It closes only when its owner says so, never on a
// click outside or a key of the popup's own. The owner gives the size, the content and the
// keys, and sends every action that closes the sheet through settle(), so that a second key
// press or click while the sheet fades out acts no more:
//
//     ModalSheet {
//         id: sheet
//         width: 340
//         contentItem: SheetButton { text: "OK"; onClicked: sheet.settle(() => accepted()) }
//     }
Popup {
    id: sheet

    // Set by the first action that closes the sheet, or by whatever else closes it, and cleared
    // when it shows again.
    property bool settled: false

    // Runs `action` and closes the sheet, unless an earlier action already did.
    function settle(action) {
        if (settled)
            return;
        settled = true;
        action();
        close();
    }

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    onAboutToShow: settled = false
    onAboutToHide: settled = true

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.45 : 0.22)
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: Theme.fadeInTarget; duration: 150; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.97; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120; easing.type: Easing.InCubic }
    }

    background: Rectangle {
        radius: 10
        color: Theme.windowBackground
        border.width: 1
        border.color: Theme.isDark ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(0, 0, 0, 0.16)
    }
}
