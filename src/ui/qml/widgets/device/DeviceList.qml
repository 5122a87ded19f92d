pragma ComponentBehavior: Bound
import QtQuick
import Zarvo

// The Zarvos found on the serial ports, one tile each, or a message when there is none.
Item {
    id: list
    objectName: "deviceList"

    Component.onCompleted: DeviceScreenActions.deviceListShown()

    ListView {
        objectName: "deviceTiles"
        anchors.fill: parent
        clip: true
        visible: count > 0
        spacing: 0
        model: DeviceListModel
        delegate: DeviceTile {
            required property int index
            objectName: "deviceTile" + index
            width: ListView.view.width
            onClicked: DeviceScreenActions.selectDevice(port)
            // A tile reached with Tab scrolls into view.
            onActiveFocusChanged: if (activeFocus) ListView.view.positionViewAtIndex(index, ListView.Contain)
        }
    }

    ErrorMessageWidget {
        objectName: "noDevicesMessage"
        visible: DeviceListModel.count === 0
        anchors.fill: parent
        anchors.margins: 25
        anchors.bottomMargin: usbProblem.visible ? usbProblem.height + 25 : 25
        message: DeviceListModel.emptyListMessage
    }

    // Why no boot loader could be looked for, when the USB library did not start.
    SmallText {
        id: usbProblem
        objectName: "usbProblem"
        visible: DeviceListModel.count === 0 && text !== ""
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, parent.width - 50)
        text: DeviceListModel.usbProblem
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
}
