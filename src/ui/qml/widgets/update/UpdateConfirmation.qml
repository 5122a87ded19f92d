import QtQuick
import QtQuick.Layouts
import Zarvo

// The last step before updating a port picked from the device list.
AppDialog {
    id: dialog
    objectName: "updateConfirmation"

    // The port to update, handed back on "Yes, update!", and its information lines.
    required property var port
    required property var lines

    title: "Are you sure that you want to update this device?"

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 4

        Text {
            objectName: "confirmationHeading"
            Layout.alignment: Qt.AlignHCenter
            text: "Device information"
            font.family: Theme.bodyLarge.font.family
            font.pixelSize: Theme.bodyLarge.font.pixelSize
            font.letterSpacing: Theme.bodyLarge.font.letterSpacing
            font.weight: Font.Bold
            color: Theme.bodyLarge.color
        }
        Repeater {
            model: dialog.lines
            Text {
                required property string modelData
                Layout.alignment: Qt.AlignHCenter
                text: modelData
                font: Theme.bodyMedium.font
                color: Theme.bodyMedium.color
            }
        }
    }

    actions: [
        TextButton {
            objectName: "confirmationCancel"
            text: "No, cancel."
            onClicked: DeviceScreenActions.cancelUpdate()
        },
        TextButton {
            objectName: "confirmationConfirm"
            text: "Yes, update!"
            onClicked: DeviceScreenActions.confirmUpdate(dialog.port)
        }
    ]
}
