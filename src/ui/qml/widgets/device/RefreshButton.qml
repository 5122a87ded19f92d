import QtQuick
import QtQuick.Layouts
import Zarvo

// Searches again on every press, flashing "Refreshed!", and offers the update of a device found
// waiting in its boot loader. F5 and Ctrl+R press it too, while the device screen is in view.
ColumnLayout {
    id: control
    objectName: "refreshControl"

    // Where the "Refreshed!" label is heading; its opacity follows over 500 ms.
    property real targetOpacity: 0.0
    readonly property alias labelOpacity: refreshedLabel.opacity
    readonly property alias fading: fade.running
    // The first control of the device screen.
    readonly property Item refreshButton: button

    spacing: 6

    Text {
        id: refreshedLabel
        objectName: "refreshedLabel"
        Layout.alignment: Qt.AlignHCenter
        text: "Refreshed!"
        font: Theme.defaultText.font
        color: Theme.defaultText.color
        opacity: 0.0 // keeps its place while invisible
    }

    RaisedButton {
        id: button
        objectName: "refreshButton"
        Layout.alignment: Qt.AlignHCenter
        text: "Refresh"
        iconGlyph: "\ue5d5"
        iconSize: 26
        labelColor: Theme.strongText
        labelFont: Qt.font({
            family: Theme.titleMedium.font.family,
            weight: Theme.titleMedium.font.weight,
            letterSpacing: Theme.titleMedium.font.letterSpacing,
            pixelSize: 26
        })
        onClicked: {
            control.targetOpacity = 1.0;
            DeviceScreenActions.refresh();
        }
    }

    // A dialog open over the screen blocks it, as it blocks a click.
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: control.visible
        onActivated: button.clicked()
    }

    // Standard ease-out: cubic Bézier (0, 0, 0.58, 1).
    NumberAnimation {
        id: fade
        target: refreshedLabel
        property: "opacity"
        duration: 500
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1.0, 1.0]
        // Only a run that reaches its end lands here, not one that a new target broke off.
        onFinished: control.targetOpacity = 0.0
    }

    // From wherever the label is now, never from the start.
    onTargetOpacityChanged: {
        fade.stop();
        fade.from = refreshedLabel.opacity;
        fade.to = targetOpacity;
        fade.start();
    }
}
