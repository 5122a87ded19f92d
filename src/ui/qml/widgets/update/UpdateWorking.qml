import QtQuick
import QtQuick.Layouts
import Zarvo

// Shown while the firmware is written, with the share done so far.
UpdateStage {
    id: root
    objectName: "updateWorking"

    required property real barValue
    required property string progressLabel

    // The stage's heading, in the words zarvo-cli prints too.
    required property string headingText

    heading: title

    Heading {
        id: title
        Layout.alignment: Qt.AlignHCenter
        text: root.headingText
    }
    BodyText {
        Layout.alignment: Qt.AlignHCenter
        text: "This will take around 2 minutes..."
    }
    Item { implicitHeight: 8 }
    BodyText {
        Layout.alignment: Qt.AlignHCenter
        text: "Do not unplug your device."
    }
    Item { implicitHeight: 50 }
    ProgressBar {
        Layout.alignment: Qt.AlignHCenter
        barValue: root.barValue
        label: root.progressLabel
    }
}
