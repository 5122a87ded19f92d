pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zarvo

// The page that follows an update: one stage view, chosen afresh from the status after every
// change of the status or of the selected port, and the footer below it.
Page {
    id: screen
    objectName: "updateScreen"

    background: Rectangle { color: Theme.background }

    property Item _view: null
    property int _viewKind: -1
    property bool _followPending: false
    readonly property int _working: UpdateScreenLogic.Working

    // Every change rebuilds the stage view at once, except while the working view stands: then
    // the screen looks at the newest status once, before the next frame, and moves the bar in
    // place, so that a burst of the utility's progress lines costs one update, not a new view
    // (nor even a look) per line.
    function _statusChanged() {
        if (_viewKind !== _working) {
            _rebuild();
        } else if (!_followPending) {
            _followPending = true;
            Qt.callLater(_followStatus);
        }
    }

    function _followStatus() {
        _followPending = false;
        const status = UpdateProvider.state;
        if (_view && _viewKind === _working && UpdateScreenLogic.stageView(status) === _working)
            _view.progress = status.progress;
        else
            _rebuild();
    }

    // Builds the stage view anew. The old view goes at once from sight; its object lives on until
    // its running handler has returned.
    function _rebuild() {
        const status = UpdateProvider.state;
        if (_view) {
            _view.visible = false;
            _view.destroy();
        }
        _viewKind = UpdateScreenLogic.stageView(status);
        switch (_viewKind) {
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
        function onStateChanged() { screen._statusChanged(); }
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
