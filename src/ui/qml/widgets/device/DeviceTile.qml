import QtQuick
import Zarvo
import QtQuick.Templates as T
import QtQuick.Controls.Material.impl

// One found Zarvo: a tappable tile with a primary-coloured frame.
T.ItemDelegate {
    id: tile

    required property string title
    // The port, handed back when the tile is tapped.
    required property var port

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(56, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 24
    topPadding: 8
    bottomPadding: 8

    contentItem: Text {
        text: tile.title
        font: Theme.titleSmall.font
        color: Theme.strongText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        color: "transparent"
        // A Rectangle's border lies inside its bounds, so neighbouring tiles touch without overlap.
        border.width: 2
        border.color: Theme.primary

        Ripple {
            width: parent.width
            height: parent.height
            pressed: tile.pressed
            anchor: tile
            active: tile.down || tile.visualFocus || tile.hovered
            color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
        }
    }
}
