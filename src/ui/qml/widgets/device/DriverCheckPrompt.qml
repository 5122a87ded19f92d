import QtQuick
import QtQuick.Layouts
import Zarvo

// Asks the user to declare the boot-loader driver installed.
AppDialog {
    objectName: "driverCheckPrompt"
    title: "Have you downloaded the driver?"
    // Its one button declares the driver installed: the heading has the focus until Tab.
    initialFocus: heading

    ColumnLayout {
        BodyText {
            text: "Ensure that the driver is installed!"
        }
    }

    actions: [
        TextButton {
            objectName: "driverCheckButton"
            text: "I've downloaded the driver"
            onClicked: DeviceScreenActions.driverInstalledPressed()
        }
    ]
}
