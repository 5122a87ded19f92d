import QtQuick
import Zarvo
import QtQuick.Templates as T
import QtQuick.Controls.Material.impl

// A raised, pill-shaped button with an optional icon glyph before its label. Space and Enter
// press it, as a click does; screen readers hear it as a button named by its label.
T.Button {
    id: control

    property string iconGlyph: ""
    property int iconSize: 18
    property color backgroundColor: Theme.surface1
    property color labelColor: Theme.primary
    property font labelFont: Theme.labelLarge.font

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    topInset: 4
    bottomInset: 4
    leftPadding: iconGlyph ? 16 : 24
    rightPadding: 24
    topPadding: 10
    bottomPadding: 10
    spacing: 8

    focusPolicy: Qt.StrongFocus
    // Qt 6.4 names a button by its label only while a screen reader was running as it was built.
    Accessible.name: text
    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) control.clicked(); }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) control.clicked(); }

    contentItem: Row {
        spacing: control.spacing
        IconGlyph {
            visible: control.iconGlyph !== ""
            Accessible.ignored: true
            anchors.verticalCenter: parent.verticalCenter
            glyph: control.iconGlyph
            pixelSize: control.iconSize
            color: control.labelColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.labelFont
            color: control.labelColor
        }
    }

    // No elevation layer: its shadow does not show on the app's black and dark surfaces, and in the
    // software renderer each layer costs pixmaps larger than the button itself. The focus ring lies
    // beside the pill, not in it.
    background: Item {
        implicitWidth: 64
        implicitHeight: 40

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: control.backgroundColor

            Ripple {
                width: parent.width
                height: parent.height
                clipRadius: height / 2
                pressed: control.pressed
                anchor: control
                active: control.down || control.visualFocus || control.hovered
                color: Qt.rgba(control.labelColor.r, control.labelColor.g, control.labelColor.b, 0.12)
            }
        }

        FocusRing {
            focusItem: control
            target: parent
            radius: height / 2
        }
    }
}
