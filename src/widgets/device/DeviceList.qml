pragma ComponentBehavior: Bound
import QtQuick
import Zarvo

// The Zarvos found on the serial ports, one tile each, or a message when there is none.
// Starts the first search itself.
Item {
    id: list
    objectName: "deviceList"

    readonly property var ports: DevicesProvider.state

    // Every rebuild, also one that only the driver flag caused, writes the list.
    function _rebuilt() {
        Console.line(DeviceListLogic.consoleLine(DevicesProvider.state));
    }

    function _tap(port) {
        if (DeviceListLogic.tapOpensDriverPrompt(DriverDownloadedProvider.state))
            _showDownloadAlert();
        else
            _selectDevice(port);
    }

    function _selectDevice(port) {
        Navigator.showDialog(confirmation, { port: port });
    }

    function _showDownloadAlert() {
        Navigator.showDialog(downloadPrompt);
    }

    function _showCheckDownloadAlert() {
        Navigator.showDialog(checkPrompt);
    }

    Component.onCompleted: _rebuilt()
    Connections {
        target: DevicesProvider
        function onStateChanged() { list._rebuilt(); }
    }
    Connections {
        target: DriverDownloadedProvider
        function onStateChanged() { list._rebuilt(); }
    }

    // The first search starts after this build, in a later turn of the event loop. Its answer is
    // not needed here: the new list arrives through the holder.
    Timer {
        interval: 0
        running: true
        onTriggered: DevicesProvider.findZarvoDevices()
    }

    ListView {
        objectName: "deviceTiles"
        anchors.fill: parent
        clip: true
        visible: count > 0
        spacing: 0
        model: list.ports
        delegate: DeviceTile {
            required property var modelData
            required property int index
            objectName: "deviceTile" + index
            width: ListView.view.width
            port: modelData
            onClicked: list._tap(port)
        }
    }

    ErrorMessageWidget {
        objectName: "noDevicesMessage"
        visible: list.ports.length === 0
        anchors.fill: parent
        anchors.margins: 25
        message: DeviceListLogic.emptyListMessage()
    }

    Component {
        id: confirmation
        UpdateConfirmation {}
    }
    Component {
        id: downloadPrompt
        DriverDownloadPrompt {
            onDownload: list._showCheckDownloadAlert()
        }
    }
    Component {
        id: checkPrompt
        DriverCheckPrompt {}
    }
}
