pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zarvo

// The page that follows an update: one stage view, chosen afresh from the status on every
// change of the status or of the selected port, and the footer below it.
Page {
    id: screen
    objectName: "updateScreen"

    background: Rectangle { color: Theme.background }

    property Item _view: null

    // Builds the stage view anew, as every change of what the screen watches does. The old view
    // goes at once from sight; its object lives on until its running handler has returned.
    function _rebuild() {
        const status = UpdateProvider.state;
        if (_view) {
            _view.visible = false;
            _view.destroy();
        }
        switch (UpdateScreenLogic.stageView(status)) {
        case UpdateScreenLogic.Preparing:
            _view = preparingView.createObject(stageBox);
            break;
        case UpdateScreenLogic.Working:
            _view = workingView.createObject(stageBox, { progress: status.progress });
            break;
        case UpdateScreenLogic.Complete:
            _view = completeView.createObject(stageBox);
            break;
        default:
            _view = errorView.createObject(stageBox, {
                message: UpdateScreenLogic.message(status),
                port: SelectedDeviceProvider.state
            });
        }
    }

    Component.onCompleted: _rebuild()
    Connections {
        target: UpdateProvider
        function onStateChanged() { screen._rebuild(); }
    }
    Connections {
        target: SelectedDeviceProvider
        function onStateChanged() { screen._rebuild(); }
    }

    Flickable {
        id: scrollArea
        objectName: "updateScroll"
        anchors.fill: parent
        anchors.margins: 8
        contentWidth: width
        contentHeight: content.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            width: scrollArea.width
            // At least the page's height, so that the footer lies along the bottom.
            height: Math.max(scrollArea.height, implicitHeight)
            spacing: 0

            Item {
                id: stageBox
                objectName: "stageView"
                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitHeight: screen._view ? screen._view.implicitHeight : 0
            }

            Footer {
                id: footer
                Layout.fillWidth: true
            }
        }
    }

    // Each view fills the width and sits in the middle of the space above the footer.
    Component {
        id: preparingView
        PreparingUpdate {
            width: stageBox.width
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Component {
        id: workingView
        UpdateWorking {
            width: stageBox.width
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Component {
        id: completeView
        UpdateComplete {
            width: stageBox.width
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Component {
        id: errorView
        UpdateErrorMessage {
            width: stageBox.width
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
