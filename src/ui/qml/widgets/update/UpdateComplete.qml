import QtQuick
import QtQuick.Layouts
import Zarvo

// Shown when the firmware has been written.
UpdateStage {
    id: root
    objectName: "updateComplete"
    heading: title

    Heading {
        id: title
        Layout.alignment: Qt.AlignHCenter
        text: "Update complete!"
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
