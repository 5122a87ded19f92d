import QtQuick
import QtQuick.Layouts
import Zarvo

// The device screen's header: what to do, and the refresh control.
RowLayout {
    objectName: "menu"
    spacing: 16

    readonly property Item firstControl: refresh.refreshButton

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        spacing: 0

        Heading {
            Layout.fillWidth: true
            text: "Zarvo firmware update utility"
            font: Theme.titleLarge.font
            color: Theme.titleLarge.color
            wrapMode: Text.Wrap
        }
        BodyText {
            Layout.fillWidth: true
            text: "Version 2.0"
            wrapMode: Text.Wrap
        }
        Item { Layout.preferredHeight: 20 }
        BodyText {
            Layout.fillWidth: true
            text: "Navigate to the Zarvo's main menu, then plug in to the USB port."
            wrapMode: Text.Wrap
        }
        Item { Layout.preferredHeight: 6 }
        BodyText {
            Layout.fillWidth: true
            text: "Select device from list to update."
            wrapMode: Text.Wrap
        }
    }

    RefreshButton {
        id: refresh
        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
    }
}
