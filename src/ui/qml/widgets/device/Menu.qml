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

        Text {
            Layout.fillWidth: true
            text: "Zarvo firmware update utility"
            font: Theme.titleLarge.font
            color: Theme.titleLarge.color
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            text: "Version 2.0"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.bodyMedium.font
            color: Theme.bodyMedium.color
            wrapMode: Text.Wrap
        }
        Item { Layout.preferredHeight: 20 }
        Text {
            Layout.fillWidth: true
            text: "Navigate to the Zarvo's main menu, then plug in to the USB port."
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.bodyMedium.font
            color: Theme.bodyMedium.color
            wrapMode: Text.Wrap
        }
        Item { Layout.preferredHeight: 6 }
        Text {
            Layout.fillWidth: true
            text: "Select device from list to update."
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.bodyMedium.font
            color: Theme.bodyMedium.color
            wrapMode: Text.Wrap
        }
    }

    RefreshButton {
        id: refresh
        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
    }
}
