pragma ComponentBehavior: Bound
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

    // The text in pieces, each laid out only as it comes into sight: the whole of a long text at
    // once would hold up the window for seconds.
    ListView {
        id: notes
        objectName: "releaseNotesText"
        // The whole text, as the holder has it.
        readonly property string text: ReleaseNotesProvider.state

        Layout.preferredWidth: dialog._textWidth
        // As high as the text needs; long notes scroll instead of pushing "OK" off the window.
        Layout.preferredHeight: Math.min(contentHeight, dialog.parent ? dialog.parent.height * 0.6 : contentHeight)
        model: ReleaseNotesPieces.of(text)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        delegate: BodyText {
            required property string modelData
            objectName: "releaseNotesPiece"
            width: ListView.view.width
            large: true
            text: modelData
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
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
