import QtQuick
import QtQuick.Layouts
import Zarvo

// An attempt's error, with the ways on: another attempt, or back to the device list; and a report
// of it to paste when asking for help.
UpdateStage {
    id: root
    objectName: "updateErrorMessage"

    // An ErrorMessageRef.
    required property var message
    // The SerialPortRef selected when this view was built; a null reference when there is none.
    required property var port

    heading: widget.heading

    ErrorMessageWidget {
        id: widget
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        message: root.message
    }
    Item { implicitHeight: 50 }
    Row {
        Layout.alignment: Qt.AlignHCenter
        spacing: 16

        StageButton {
            objectName: "tryAgainButton"
            text: "Try again"
            iconGlyph: "\ue5d5" // refresh
            onClicked: UpdateScreenActions.tryAgain(root.port)
        }
        StageButton {
            objectName: "goBackButton"
            text: "Go back"
            iconGlyph: "\ue14a" // backspace
            onClicked: UpdateScreenActions.goBack()
        }
    }
    Item { implicitHeight: 8 }
    TextButton {
        objectName: "copyDetailsButton"
        Layout.alignment: Qt.AlignHCenter
        text: "Copy details"
        Accessible.description: "Copies a report of this update, to paste when asking for help"
        onClicked: UpdateScreenActions.copyDetails(root.port)
    }
}
