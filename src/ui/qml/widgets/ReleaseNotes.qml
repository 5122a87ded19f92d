import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zarvo

// The firmware release notes, as the holder has them now and as later fetches change them.
// The text comes from a server: shown as plain text, never as markup.
AppDialog {
    id: dialog
    objectName: "releaseNotesDialog"

    title: "Release Notes"
    initialFocus: ok

    // Taken from the window, not from the dialog's layout: the wrapped text's height feeds the
    // dialog's size, so its width must not come back from it.
    readonly property real _textWidth: Math.min(560, (parent ? parent.width : 656) - 96)

    Flickable {
        id: scrollArea
        objectName: "releaseNotesScroll"
        Layout.preferredWidth: dialog._textWidth
        // As high as the text needs; long notes scroll instead of pushing "OK" off the window.
        Layout.preferredHeight: Math.min(notes.implicitHeight,
                                         dialog.parent ? dialog.parent.height * 0.6 : notes.implicitHeight)
        contentWidth: width
        contentHeight: notes.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        Text {
            id: notes
            objectName: "releaseNotesText"
            width: dialog._textWidth
            text: ReleaseNotesProvider.state
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.bodyLarge.font
            color: Theme.onSurface
        }
    }

    actions: [
        RaisedButton {
            id: ok
            objectName: "releaseNotesOk"
            text: "OK"
            onClicked: Navigator.pop()
        }
    ]
}
