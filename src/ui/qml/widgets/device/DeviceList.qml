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
        anchors.bottomMargin: usbProblem.count > 0 ? usbProblem.itemAt(0).height + 25 : 25
        message: DeviceListModel.emptyListMessage
    }

    // Why no boot loader could be looked for, when the USB library did not start. Made only when
    // there is a problem to tell: its type size is one more font to load before the first frame.
    // (A repeater of at most one: Qt 6.4's Loader cannot build a component of a bound file.)
    Repeater {
        id: usbProblem
        model: DeviceListModel.count === 0 && DeviceListModel.usbProblem !== "" ? 1 : 0
        delegate: SmallText {
            objectName: "usbProblem"
            anchors.bottom: list.bottom
            anchors.horizontalCenter: list.horizontalCenter
            width: Math.min(implicitWidth, list.width - 50)
            text: DeviceListModel.usbProblem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
