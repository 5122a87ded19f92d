import QtQuick
import QtQuick.Layouts
import Zarvo

// The last step before updating a port picked from the device list.
AppDialog {
    id: dialog
    objectName: "updateConfirmation"

    // A SerialPortRef; the dialog only reads it.
    required property var port

    // Read once per build, straight from the port.
    readonly property var lines: DeviceListLogic.confirmationLines(port)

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
            onClicked: {
                Console.line("Cancel update");
                Navigator.pop();
            }
        },
        TextButton {
            objectName: "confirmationConfirm"
            text: "Yes, update!"
            onClicked: {
                const port = dialog.port;
                Navigator.pop();
                // By address, so the page does not hang on this dialog, which is about to go.
                Navigator.push(Qt.resolvedUrl("../../screens/UpdateScreen.qml"));
                SelectedDeviceProvider.state = port;
                UpdateProvider.updateZarvoDevice(port); // runs on its own; the screen follows its statuses
            }
        }
    ]
}
