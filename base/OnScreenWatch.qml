import QtQuick

// Tells a view when it comes on screen, for its page view: placed inside the view, it emits
// `cameOnScreen` when, looked at on the turn of the event loop after a change, the view is shown
// in a shown window and was not at the look before. A window hidden and shown again within one
// turn (as when its kind of window changes while it is open) has never left the screen, and a
// view swapped in and out again within one turn never came on it.
//
//     OnScreenWatch { onCameOnScreen: AnalyticsManager.logPageView("loading_view") }
Item {
    id: watch

    signal cameOnScreen()

    // This item is visible exactly when the view it sits in is.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    property bool wasOnScreen: false

    function look() {
        const now = onScreen
        const came = now && !wasOnScreen
        wasOnScreen = now
        if (came)
            cameOnScreen()
    }

    width: 0
    height: 0
    onOnScreenChanged: Qt.callLater(look)
    Component.onCompleted: Qt.callLater(look)
}
