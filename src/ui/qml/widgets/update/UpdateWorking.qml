import QtQuick
import QtQuick.Layouts
import Zarvo

// Shown while the firmware is written, with the share done so far.
UpdateStage {
    id: root
    objectName: "updateWorking"

    required property real barValue
    required property string progressLabel

    heading: title

    Text {
        id: title
        Layout.alignment: Qt.AlignHCenter
        text: "Updating device..."
        font: Theme.titleMedium.font
        color: Theme.titleMedium.color
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: "This will take around 2 minutes..."
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font: Theme.bodyMedium.font
        color: Theme.bodyMedium.color
    }
    Item { implicitHeight: 8 }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: "Do not unplug your device."
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font: Theme.bodyMedium.font
        color: Theme.bodyMedium.color
    }
    Item { implicitHeight: 50 }
    ProgressBar {
        Layout.alignment: Qt.AlignHCenter
        barValue: root.barValue
        label: root.progressLabel
    }
}
