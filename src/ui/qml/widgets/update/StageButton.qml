import QtQuick
import Zarvo

// The update screen's buttons, all alike: a 26-point icon before a white 26-point label on the
// dark primary colour, in every state.
RaisedButton {
    iconSize: 26
    backgroundColor: Theme.primaryColorDark
    labelColor: Theme.strongText
    labelFont: Qt.font({
        family: Theme.titleMedium.font.family,
        weight: Theme.titleMedium.font.weight,
        letterSpacing: Theme.titleMedium.font.letterSpacing,
        pixelSize: 26
    })
}
