import QtQuick
import Zarvo
import QtQuick.Templates as T
import QtQuick.Controls.Material.impl

// A flat text button, as dialogs use them. Space and Enter press it, as a click does.
T.Button {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    topInset: 4
    bottomInset: 4
    horizontalPadding: 12
    verticalPadding: 10

    focusPolicy: Qt.StrongFocus
    // Qt 6.4 names a button by its label only while a screen reader was running as it was built.
    Accessible.name: text
    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) control.clicked(); }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) control.clicked(); }

    contentItem: Text {
        text: control.text
        font: Theme.labelLarge.font
        color: Theme.primary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitWidth: 48
        implicitHeight: 40
        radius: height / 2
        color: "transparent"

        Ripple {
            width: parent.width
            height: parent.height
            clipRadius: height / 2
            pressed: control.pressed
            anchor: control
            active: control.down || control.visualFocus || control.hovered
            color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
        }

        FocusRing {
            focusItem: control
            target: parent
            radius: height / 2
        }
    }
}
