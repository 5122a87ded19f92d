import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zarvo

// Shown while the device is asked to restart and the firmware is downloaded.
ColumnLayout {
    objectName: "preparingUpdate"
    spacing: 0

    Component.onCompleted: Console.line("Finished rendering prep screen")

    Text {
        Layout.alignment: Qt.AlignHCenter
        text: "Preparing update..."
        font: Theme.titleMedium.font
        color: Theme.titleMedium.color
    }
    Item { implicitHeight: 12 }
    Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: parent.width
        text: "Please wait while we prepare your Zarvo to update..."
        font: Theme.bodyLarge.font
        color: Theme.bodyLarge.color
        wrapMode: Text.Wrap
    }
    Item { implicitHeight: 18 }
    BusyIndicator {
        objectName: "preparingBusy"
        Layout.alignment: Qt.AlignHCenter
        running: true
    }
}
