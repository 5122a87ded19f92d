import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zarvo

// The one window: the navigation stack with the device screen at its bottom. Where the screens'
// actions lead is carried out here, on their signals.
ApplicationWindow {
    id: window

    // Its size and place are set once, from the screen it opens on, before it is shown.
    minimumWidth: WindowPlacement.minimumSize.width
    minimumHeight: WindowPlacement.minimumSize.height
    visible: true
    // The window manager's title and a screen reader's name for the window.
    title: "Zarvo Updater"
    color: Theme.background

    // For the tests, which reach the navigation through the window.
    readonly property QtObject navigator: Navigator

    // During an update, closing asks first; stopping ends the utility and removes the file.
    onClosing: (close) => { close.accepted = WindowActions.mayClose(); }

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
            // A screen reader names the page by the screen's heading.
            Accessible.name: "Zarvo firmware update utility"
            DeviceScreen {
                id: deviceScreen
                anchors.fill: parent
            }
            // At the start, and back from the update screen, whose controls are gone.
            StackView.onActivated: Navigator.moveFocus(deviceScreen.firstControl)
        }
    }

    Component.onCompleted: {
        // Before the window is shown: the window system opens it where it is to be.
        const placed = WindowPlacement.initialGeometry(window);
        x = placed.x;
        y = placed.y;
        width = placed.width;
        height = placed.height;
        Navigator.stack = stack;
        Navigator.overlay = Overlay.overlay;
    }

    Connections {
        target: DeviceScreenActions
        function onConfirmationRequested(port, lines) {
            Navigator.showViewDialog(ViewComponents.UpdateConfirmation, { port: port, lines: lines });
        }
        function onDriverDownloadPromptRequested() { Navigator.showViewDialog(ViewComponents.DriverDownloadPrompt); }
        function onDriverCheckPromptRequested() { Navigator.showViewDialog(ViewComponents.DriverCheckPrompt); }
        function onBootLoaderDialogRequested() { Navigator.showViewDialog(ViewComponents.BootLoaderDialog); }
        function onSeveralBootLoadersDialogRequested() {
            Navigator.showViewDialog(ViewComponents.SeveralBootLoadersDialog);
        }
        function onDialogCloseRequested() { Navigator.pop(); }
        function onUpdateScreenRequested() { Navigator.pushUpdateScreen(); }
        function onHomeRequested() { Navigator.goHome(); }
    }
    Connections {
        target: UpdateScreenActions
        function onScreenCloseRequested() { Navigator.goHome(); }
    }
    // The question asked when the window is closed during an update, while it is open.
    property AppDialog closeQuestion: null

    Connections {
        target: WindowActions
        function onCloseConfirmationRequested() {
            if (window.closeQuestion)
                return;
            const question = Navigator.showViewDialog(ViewComponents.CloseDuringUpdateDialog);
            // (Closed as the window is torn down, the window may be gone.)
            question.closed.connect(() => { if (window && window.closeQuestion === question) window.closeQuestion = null; });
            window.closeQuestion = question;
        }
        function onCloseConfirmationDismissed() {
            if (window.closeQuestion)
                window.closeQuestion.close();
            window.closeQuestion = null;
        }
        function onDialogCloseRequested() { Navigator.pop(); }
        function onQuitRequested() { Qt.quit(); }
    }
}
