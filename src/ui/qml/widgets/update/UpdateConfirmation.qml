pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Zarvo

// The last step before updating a port picked from the device list.
AppDialog {
    id: dialog
    objectName: "updateConfirmation"

    // The port to update, handed back on "Yes, update!", and its information lines.
    required property serialPortRef port
    required property list<string> lines

    title: "Are you sure that you want to update this device?"
    initialFocus: cancel

    // The widest a line may be, taken from the window rather than from the dialog, whose width
    // follows its lines: a long text from the device is elided instead of widening the dialog.
    readonly property real _lineWidth: Math.min(720, parent ? parent.width - 48 : 720) - leftPadding - rightPadding

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 4

        BodyText {
            objectName: "confirmationHeading"
            Layout.alignment: Qt.AlignHCenter
            large: true
            text: "Device information"
            // The large body text in bold. A whole font: a binding on one of its parts would drop the
            // font that BodyText binds.
            font: Qt.font({
                family: Theme.bodyLarge.font.family,
                pixelSize: Theme.bodyLarge.font.pixelSize,
                letterSpacing: Theme.bodyLarge.font.letterSpacing,
                weight: Font.Bold
            })
        }
        Repeater {
            model: dialog.lines
            BodyText {
                required property string modelData
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: dialog._lineWidth
                text: modelData
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                Accessible.description: truncated ? text : ""
            }
        }
    }

    actions: [
        TextButton {
            id: cancel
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
