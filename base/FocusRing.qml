import QtQuick
import Tidewell.Base

// The ring around a control that has the keyboard through Tab, Shift+Tab or a shortcut, in the
// accent colour, just outside the control's own rounded shape. A click gives no ring
// (`visualFocus` is false for focus taken by the mouse). Placed as a child of the control:
//
//     AbstractButton { id: button; FocusRing { control: button; controlRadius: 5 } }
//
// The ring goes round `around`, the control itself unless a larger shape stands for it (the
// search bar round its text field).
Rectangle {
    required property Item control
    property Item around: control
    // Whether the ring shows: a control's `visualFocus` (a text field, which has none, says
    // itself when its focus came from the keyboard).
    property bool shown: control.visualFocus
    // The corner radius of the shape the ring goes round.
    property real controlRadius: 0
    // How far outside the control's edge the ring's outer edge lies.
    readonly property real gap: 3

    objectName: "focusRing"
    parent: around
    x: -gap
    y: -gap
    width: around.width + 2 * gap
    height: around.height + 2 * gap
    z: 1
    radius: controlRadius + gap
    color: "transparent"
    border.width: 2
    border.color: Theme.accentColor
    visible: shown
}
