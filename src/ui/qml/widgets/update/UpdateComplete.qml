import QtQuick
import QtQuick.Layouts
import Zarvo

// Shown when the firmware has been written.
UpdateStage {
    id: root
    objectName: "updateComplete"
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
        Layout.maximumWidth: root.width
        large: true
        text: "You may now unplug your Zarvo device and close this application."
        wrapMode: Text.Wrap
    }
    BodyText {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: root.width
        large: true
        text: "Your Zarvo will automatically reboot and will be ready soon..."
        wrapMode: Text.Wrap
    }
    Item { implicitHeight: 12 }
    StageButton {
        objectName: "homeButton"
        Layout.alignment: Qt.AlignHCenter
        text: "Home"
        iconGlyph: "\ue88a" // home
        onClicked: DeviceScreenActions.goHome()
    }
}
