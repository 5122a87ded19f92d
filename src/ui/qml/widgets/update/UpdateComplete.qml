import QtQuick
import QtQuick.Layouts
import Zarvo

// Shown when the firmware has been written.
UpdateStage {
    id: root
    objectName: "updateComplete"
    heading: title

    Text {
        id: title
        Layout.alignment: Qt.AlignHCenter
        text: "Update complete!"
        font: Theme.titleMedium.font
        color: Theme.titleMedium.color
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Item { implicitHeight: 12 }
    Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: root.width
        text: "You may now unplug your Zarvo device and close this application."
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        wrapMode: Text.Wrap
        font: Theme.bodyLarge.font
        color: Theme.bodyLarge.color
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: root.width
        text: "Your Zarvo will automatically reboot and will be ready soon..."
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        wrapMode: Text.Wrap
        font: Theme.bodyLarge.font
        color: Theme.bodyLarge.color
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
