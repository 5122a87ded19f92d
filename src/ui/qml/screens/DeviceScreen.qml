import QtQuick
import QtQuick.Layouts
import Zarvo

// The home page's body: the header with the refresh control, the device list, the footer.
Item {
    id: deviceScreen
    objectName: "deviceScreen"

    // Where the keyboard focus goes when the screen comes back into view.
    readonly property Item firstControl: menu.firstControl

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 0

        Menu {
            id: menu
            Layout.fillWidth: true
        }
        Item {
            Layout.preferredHeight: 12
        }
        DeviceList {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        Footer {
            Layout.fillWidth: true
        }
    }
}
