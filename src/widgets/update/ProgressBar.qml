import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Zarvo

// A determinate bar 600 wide with the percentage below it.
ColumnLayout {
    id: root
    objectName: "progressBar"

    required property real progress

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
        value: UpdateScreenLogic.barValue(root.progress)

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

    Text {
        objectName: "progressLabel"
        Layout.alignment: Qt.AlignHCenter
        text: UpdateScreenLogic.progressLabel(root.progress)
        font: Theme.bodyMedium.font
        color: Theme.bodyMedium.color
    }
}
