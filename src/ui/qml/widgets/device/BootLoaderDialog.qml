import QtQuick
import QtQuick.Layouts
import Zarvo

// Offers the update of a device that already waits in its boot loader, with no port to choose.
AppDialog {
    objectName: "bootLoaderDialog"
    title: "Are you sure that you want to update this device?"
    initialFocus: cancel

    ColumnLayout {
        BodyText {
            text: "Your device is already prepared to be updated."
        }
    }

    actions: [
        TextButton {
            id: cancel
            objectName: "bootLoaderCancel"
            text: "No, cancel."
            onClicked: DeviceScreenActions.cancelUpdate()
        },
        TextButton {
            objectName: "bootLoaderConfirm"
            text: "Yes, update!"
            onClicked: DeviceScreenActions.updateFromBootLoader()
        }
    ]
}
