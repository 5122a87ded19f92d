import QtQuick
import QtQuick.Layouts
import Zarvo

// An attempt's error, with the ways on: another attempt, or back to the device list; and a report
// of it to paste when asking for help.
UpdateStage {
    id: root
    objectName: "updateErrorMessage"

    required property errorMessageRef message
    // The port selected when this view was built; a null reference when there is none.
    required property serialPortRef port
    // The failure's cause in its own words, to read or to copy; empty when there is none.
    required property string cause

    heading: widget.heading

    ErrorMessageWidget {
        id: widget
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        message: root.message
    }
    TextEdit {
        objectName: "errorCause"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: Math.min(root.width, 600)
        Layout.topMargin: 12
        visible: root.cause !== ""
        text: root.cause
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        horizontalAlignment: TextEdit.AlignHCenter
        font: Theme.bodySmall.font
        color: Theme.bodySmall.color
        selectionColor: Theme.primary
        selectedTextColor: Theme.onPrimary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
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
