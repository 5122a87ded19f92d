pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Zarvo

// The strip at the bottom of both screens: the maker's logo, the release notes, the notice.
Item {
    id: footer
    objectName: "footer"

    implicitHeight: row.implicitHeight
    implicitWidth: row.implicitWidth

    // The fetch runs on its own; the dialog shows whatever text the holder has and follows it.
    function _showReleaseNotes() {
        ReleaseNotesProvider.startGetReleaseNotes();
        Navigator.showViewDialog(ViewComponents.ReleaseNotes);
    }

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 0

        Image {
            id: logo
            objectName: "footerLogo"
            // Compiled into the module: there whatever the working directory.
            source: "image://bundled/tavrin-logo-white.png"
            fillMode: Image.PreserveAspectFit
            asynchronous: false
            Layout.alignment: Qt.AlignVCenter | Qt.AlignLeft
            Layout.preferredWidth: 200
            Layout.preferredHeight: status === Image.Ready && implicitWidth > 0
                                    ? 200 * implicitHeight / implicitWidth : 0
            Accessible.role: Accessible.Graphic
            Accessible.name: "Tavrin"
        }
        Item { Layout.fillWidth: true }
        RaisedButton {
            objectName: "releaseNotesButton"
            Layout.alignment: Qt.AlignVCenter
            text: "Release Notes"
            onClicked: footer._showReleaseNotes()
        }
        Item { Layout.fillWidth: true }
        BodyText {
            objectName: "makerNotice"
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            text: "© Tavrin Ltd"
        }
    }
}
