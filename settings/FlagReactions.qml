import QtQuick

// The change reactions of a settings page. At each update of the page, coalesced to the next
// turn of the event loop after a flag was set, it compares the flags the page shows with what
// it found at its previous update and reports each one that differs by its name, in the order
// in which `flags` names them.
// Whatever set a flag, AppState's own observer has run by then, inside the setter. The values
// found when the page is first shown (or shown again) are only remembered, a change undone
// before the update is never seen, and nothing is compared while the page is hidden.
QtObject {
    id: reactions

    // Whether the page is shown.
    property bool shown: false
    // The flags by name, in the order of the page's controls: `({ "dockIcon": ..., ... })`.
    property var flags: ({})

    // The flag `name` has been found at a new value.
    signal flagChanged(string name, var value)

    // What the previous update found; null before the first update of a showing.
    property var found: null

    function update() {
        if (!shown) {
            found = null;
            return;
        }
        const now = Object.assign({}, flags);
        const before = found;
        found = now;
        if (before === null)
            return;
        for (const name of Object.keys(now)) {
            if (now[name] !== before[name])
                flagChanged(name, now[name]);
        }
    }

    onFlagsChanged: Qt.callLater(update)
    onShownChanged: Qt.callLater(update)
    Component.onCompleted: update()
}
