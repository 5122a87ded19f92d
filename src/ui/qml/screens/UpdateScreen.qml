import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zarvo

// The page that follows an update: the stage view that the model calls for, and the footer
// below it. A stage view that comes into view, with the page or on its own, gives its heading
// the keyboard focus: nothing keeps the focus on a view that is gone, and a screen reader says
// the new stage.
Page {
    id: screen
    objectName: "updateScreen"

    background: Rectangle { color: Theme.background }

    // A screen reader names the page by the stage it shows.
    Accessible.name: _shownView.heading.text
    readonly property UpdateStage _shownView: preparing.visible ? preparing : working.visible ? working
                                            : complete.visible ? complete : failed

    UpdateScreenModel {
        id: model
    }

    // Once the page has moved in, whatever the page transition did with the focus meanwhile.
    StackView.onActivated: Navigator.moveFocus(_shownView.heading)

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

        FocusInView {
            flickable: scrollArea
        }

        ColumnLayout {
            id: content
            width: scrollArea.width
            // At least the page's height, so that the footer lies along the bottom.
            height: Math.max(scrollArea.height, implicitHeight)
            spacing: 0

            // The four stage views, of which the one the model calls for is shown, in the middle
            // of the space above the footer; the screen is as tall as that view needs.
            Item {
                id: stageBox
                objectName: "stageView"
                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitHeight: preparing.visible ? preparing.implicitHeight
                              : working.visible ? working.implicitHeight
                              : complete.visible ? complete.implicitHeight
                              : failed.implicitHeight

                PreparingUpdate {
                    id: preparing
                    headingText: model.headingFor(UpdateScreenModel.Preparing)
                    onVisibleChanged: if (visible) Navigator.moveFocus(heading)
                    width: stageBox.width
                    anchors.verticalCenter: parent.verticalCenter
                    visible: model.stageView === UpdateScreenModel.Preparing
                    running: visible
                }
                UpdateWorking {
                    id: working
                    headingText: model.headingFor(UpdateScreenModel.Working)
                    onVisibleChanged: if (visible) Navigator.moveFocus(heading)
                    width: stageBox.width
                    anchors.verticalCenter: parent.verticalCenter
                    visible: model.stageView === UpdateScreenModel.Working
                    barValue: model.barValue
                    progressLabel: model.progressLabel
                }
                UpdateComplete {
                    id: complete
                    headingText: model.headingFor(UpdateScreenModel.Complete)
                    onVisibleChanged: if (visible) Navigator.moveFocus(heading)
                    width: stageBox.width
                    anchors.verticalCenter: parent.verticalCenter
                    visible: model.stageView === UpdateScreenModel.Complete
                }
                UpdateErrorMessage {
                    id: failed
                    onVisibleChanged: if (visible) Navigator.moveFocus(heading)
                    width: stageBox.width
                    anchors.verticalCenter: parent.verticalCenter
                    visible: model.stageView === UpdateScreenModel.Failed
                    message: model.message
                    port: model.port
                    cause: model.cause
                }
            }

            Footer {
                Layout.fillWidth: true
            }
        }
    }
}
