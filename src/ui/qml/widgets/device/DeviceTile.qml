import QtQuick
import QtQuick.Layouts
import Zarvo
import QtQuick.Templates as T
import QtQuick.Controls.Material.impl

// One found Zarvo: a tappable tile with a primary-coloured frame, its title and, below it, the
// port and serial number that tell two Zarvos apart. Texts from the device are elided in the
// middle when too long; screen readers get them whole. A button, so that Tab reaches it and
// screen readers call it one.
T.AbstractButton {
    id: tile

    required property string title
    required property string details
    required property string accessibleName
    // The port, handed back when the tile is tapped.
    required property serialPortRef port

    // Kept by the two lines, which sit in a deferred content item that ids cannot reach.
    property bool _titleElided: false
    property bool _detailsElided: false

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(56, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 24
    topPadding: 8
    bottomPadding: 8

    focusPolicy: Qt.StrongFocus
    Accessible.name: accessibleName
    Accessible.description: _titleElided || _detailsElided ? accessibleName : ""
    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) tile.clicked(); }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) tile.clicked(); }

    contentItem: ColumnLayout {
        spacing: 0

        Text {
            objectName: "tileTitle"
            Layout.fillWidth: true
            text: tile.title
            textFormat: Text.PlainText
            font: Theme.titleSmall.font
            color: Theme.strongText
            elide: Text.ElideMiddle
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
            onTruncatedChanged: tile._titleElided = truncated
        }
        Text {
            objectName: "tileDetails"
            Layout.fillWidth: true
            text: tile.details
            textFormat: Text.PlainText
            font: Theme.bodyMedium.font
            color: Theme.bodyMedium.color
            elide: Text.ElideMiddle
            Accessible.ignored: true
            onTruncatedChanged: tile._detailsElided = truncated
        }
    }

    background: Rectangle {
        color: "transparent"
        // A Rectangle's border lies inside its bounds, so neighbouring tiles touch without overlap.
        border.width: 2
        border.color: Theme.primary

        Ripple {
            width: parent.width
            height: parent.height
            // Its focus wave would otherwise spread over the whole list.
            clip: true
            pressed: tile.pressed
            anchor: tile
            active: tile.down || tile.visualFocus || tile.hovered
            color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
        }

        // Inside the frame, which is the primary colour already and touches the next tile.
        FocusRing {
            focusItem: tile
            target: parent
            offset: -4
        }
    }
}
