import QtQuick
import QtQuick.Layouts
import Zarvo

// Asked when the window is closed while an update runs. Keeping on is the safe choice, and what a
// tap outside or Escape does.
AppDialog {
    objectName: "closeDuringUpdateDialog"
    title: "An update is in progress"
    initialFocus: keep

    ColumnLayout {
        BodyText {
            Layout.maximumWidth: 560
            text: WindowActions.closeQuestion
            wrapMode: Text.Wrap
        }
    }

    actions: [
        TextButton {
            id: keep
            objectName: "keepUpdatingButton"
            text: "Keep updating"
            onClicked: WindowActions.keepUpdating()
        },
        TextButton {
            objectName: "stopAndCloseButton"
            text: "Stop and close"
            onClicked: WindowActions.stopAndClose()
        }
    ]
}
