import QtQuick
import QtQuick.Layouts
import Zarvo

// Says why no update is offered when more than one device waits in a boot loader: nothing tells
// which of them is the Zarvo, and the wrong one would receive its firmware.
AppDialog {
    objectName: "severalBootLoadersDialog"
    title: "Several devices wait in a boot loader"
    initialFocus: ok

    ColumnLayout {
        BodyText {
            objectName: "severalBootLoadersText"
            Layout.maximumWidth: 560
            text: "Unplug every one of them except your Zarvo, then press Refresh."
            wrapMode: Text.Wrap
        }
    }

    actions: [
        TextButton {
            id: ok
            objectName: "severalBootLoadersOk"
            text: "OK"
            onClicked: DeviceScreenActions.closeDialog()
        }
    ]
}
