pragma ComponentBehavior: Bound
import QtQuick
import Zarvo
import QtQuick.Controls
import QtQuick.Controls.Material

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
    }
}
