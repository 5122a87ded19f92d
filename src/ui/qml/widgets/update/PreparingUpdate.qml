import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zarvo

// Shown while the device is asked to restart and the firmware is downloaded.
UpdateStage {
    id: root
    objectName: "preparingUpdate"

    // Whether the busy indicator spins: only while the view is shown.
    property bool running: true

    heading: title

    Text {
        id: title
        Layout.alignment: Qt.AlignHCenter
        text: "Preparing update..."
        font: Theme.titleMedium.font
        color: Theme.titleMedium.color
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Item { implicitHeight: 12 }
    Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: parent.width
        text: "Please wait while we prepare your Zarvo to update..."
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font: Theme.bodyLarge.font
        color: Theme.bodyLarge.color
        wrapMode: Text.Wrap
    }
    Item { implicitHeight: 18 }
    BusyIndicator {
        objectName: "preparingBusy"
        Layout.alignment: Qt.AlignHCenter
        running: root.running
    }
}
