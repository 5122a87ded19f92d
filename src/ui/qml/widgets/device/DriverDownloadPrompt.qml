import QtQuick
import QtQuick.Layouts
import Zarvo

// The boot-loader driver's instructions, with the link that starts its download in the browser.
AppDialog {
    id: prompt
    objectName: "driverDownloadPrompt"
    // It has no title of its own: its message's heading takes the focus, so that a screen reader
    // starts at the top; Tab goes on to the link and "Download".
    initialFocus: content.heading

    ErrorMessageWidget {
        id: content
        Layout.preferredWidth: 600
        // Scrolls inside the dialog when the window is too low for the whole message.
        Layout.preferredHeight: Math.min(implicitHeight, prompt.parent ? prompt.parent.height - 220 : implicitHeight)
        message: DeviceScreenActions.driverMessage
    }

    actions: [
        TextButton {
            objectName: "driverDownloadButton"
            text: "Download"
            onClicked: DeviceScreenActions.driverDownloadPressed()
        }
    ]
}
