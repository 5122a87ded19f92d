import QtQuick
import Zarvo

// The keyboard focus ring: 2 px in the primary colour around a control's shape, shown while the
// control has the focus and the person is using the keyboard; never after a click or a tap.
Rectangle {
    objectName: "focusRing"

    // The item whose focus it shows.
    required property Item focusItem
    // The item whose shape it follows: the item itself, or its background.
    property Item target: focusItem
    // Distance from the target's edge to the ring's outer edge; negative draws it inside.
    property real offset: 4

    anchors.fill: target
    anchors.margins: -offset
    color: "transparent"
    border.width: 2
    border.color: Theme.primary
    visible: focusItem.activeFocus && InputMode.keyboard
}
