#pragma once

namespace tidewell {

// Chooses how Qt Quick draws the panel, before the first window or QML engine exists: the
// software scene graph (a small panel needs no GPU, and a tray utility should stay light),
// and the Fusion style of Qt Quick Controls, which follows the application's palette in light
// and dark. A user's own QT_QUICK_BACKEND or QT_QUICK_CONTROLS_STYLE is left in force.
void prepareQuick();

}  // namespace tidewell
