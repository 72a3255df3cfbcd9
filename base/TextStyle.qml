pragma Singleton
import QtQuick
import Tidewell.Base

// The text styles of the settings sheet and its buttons, in the desktop's sans-serif face at the sizes the
// panel's Theme uses (caption 10, headline 13 bold), with the remaining styles on the same scale.
QtObject {
    readonly property string family: Theme.detailFont.family

    readonly property font largeTitle: Qt.font({ family: family, pixelSize: 26, weight: Font.Bold })
    readonly property font title2: Qt.font({ family: family, pixelSize: 17, weight: Font.DemiBold })
    readonly property font headline: Theme.titleFont
    readonly property font body: Qt.font({ family: family, pixelSize: 13 })
    readonly property font callout: Qt.font({ family: family, pixelSize: 12 })
    readonly property font subheadline: Qt.font({ family: family, pixelSize: 11, weight: Font.Medium })
    readonly property font caption: Theme.detailFont
    readonly property font caption2: Qt.font({ family: family, pixelSize: 10, weight: Font.Medium })
    // Port numbers: the monospaced face at 11 pixels.
    readonly property font monospaced: Qt.font({ family: "monospace", styleHint: Font.Monospace, pixelSize: 11 })
}
