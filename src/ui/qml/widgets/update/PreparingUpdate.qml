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

    // The stage's heading, in the words zarvo-cli prints too.
    required property string headingText

    heading: title

    Heading {
        id: title
        Layout.alignment: Qt.AlignHCenter
        text: root.headingText
    }
    Item { implicitHeight: 12 }
    BodyText {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: parent.width
        large: true
        text: "Please wait while we prepare your Zarvo to update..."
        wrapMode: Text.Wrap
    }
    Item { implicitHeight: 18 }
    BusyIndicator {
        objectName: "preparingBusy"
        Layout.alignment: Qt.AlignHCenter
        running: root.running
    }
}
