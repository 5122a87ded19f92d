import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zarvo

// The one window: the navigation stack with the device screen at its bottom. Where the screens'
// actions lead is carried out here, on their signals.
ApplicationWindow {
    id: window

    width: 1280
    height: 960
    visible: true
    title: ""
    color: Theme.background

    // For the tests, which reach the navigation through the window.
    readonly property QtObject navigator: Navigator

    Material.theme: Material.Dark
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.background
    Material.foreground: Theme.onSurface

    StackView {
        id: stack
        objectName: "navigationStack"
        anchors.fill: parent

        initialItem: Page {
            objectName: "homePage"
            background: Rectangle { color: Theme.background }
            DeviceScreen {
                anchors.fill: parent
            }
        }
    }

    Component.onCompleted: {
        Navigator.stack = stack;
        Navigator.overlay = Overlay.overlay;
        Navigator.updateScreen = updateScreen;
    }

    Connections {
        target: DeviceScreenActions
        function onConfirmationRequested(port, lines) {
            Navigator.showDialog(confirmation, { port: port, lines: lines });
        }
        function onDriverDownloadPromptRequested() { Navigator.showDialog(downloadPrompt); }
        function onDriverCheckPromptRequested() { Navigator.showDialog(checkPrompt); }
        function onBootLoaderDialogRequested() { Navigator.showDialog(bootLoaderDialog); }
        function onDialogCloseRequested() { Navigator.pop(); }
        function onUpdateScreenRequested() { Navigator.pushUpdateScreen(); }
        function onHomeRequested() { Navigator.pop(); }
    }
    Connections {
        target: UpdateScreenActions
        function onScreenCloseRequested() { Navigator.pop(); }
    }

    Component {
        id: updateScreen
        UpdateScreen {}
    }
    Component {
        id: confirmation
        UpdateConfirmation {}
    }
    Component {
        id: downloadPrompt
        DriverDownloadPrompt {}
    }
    Component {
        id: checkPrompt
        DriverCheckPrompt {}
    }
    Component {
        id: bootLoaderDialog
        BootLoaderDialog {}
    }
}
