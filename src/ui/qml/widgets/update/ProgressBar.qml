import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Zarvo

// A determinate bar 600 wide with the percentage below it.
ColumnLayout {
    id: root
    objectName: "progressBar"

    // The share done, held to 0..1, and its label.
    required property real barValue
    required property string label

    spacing: 4

    T.ProgressBar {
        id: bar
        objectName: "progressBarTrack"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: root.parent ? root.parent.width : 600
        implicitWidth: 600
        implicitHeight: 18
        from: 0
        to: 1
        value: root.barValue
        Accessible.name: "Update progress"
        Accessible.description: root.label

        background: Rectangle {
            radius: 4
            color: Theme.surfaceVariant
        }
        contentItem: Item {
            Rectangle {
                width: bar.visualPosition * parent.width
                height: parent.height
                radius: 4
                color: Theme.primary
            }
        }
    }

    // Centred within the column's width, so that it stays centred as its text changes.
    Text {
        objectName: "progressLabel"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: root.label
        font: Theme.bodyMedium.font
        color: Theme.bodyMedium.color
    }
}
