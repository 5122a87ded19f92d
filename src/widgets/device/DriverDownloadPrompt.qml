import QtQuick
import QtQuick.Layouts
import Zarvo

// The boot-loader driver's instructions, with the link that starts its download in the browser.
AppDialog {
    id: prompt
    objectName: "driverDownloadPrompt"

    // "Download" pressed, after this prompt has been closed.
    signal download()

    ErrorMessageWidget {
        Layout.preferredWidth: 600
        // Scrolls inside the dialog when the window is too low for the whole message.
        Layout.preferredHeight: Math.min(implicitHeight, prompt.parent ? prompt.parent.height - 220 : implicitHeight)
        message: DeviceListLogic.driverMessage()
    }

    actions: [
        TextButton {
            objectName: "driverDownloadButton"
            text: "Download"
            onClicked: {
                Navigator.pop();
                prompt.download();
            }
        }
    ]
}
