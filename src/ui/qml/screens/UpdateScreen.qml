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
    readonly property UpdateStage _shownView: stages.children[stages.currentIndex]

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
                implicitHeight: screen._shownView.implicitHeight

                StackLayout {
                    id: stages
                    width: stageBox.width
                    // As tall as the shown view: on its own a StackLayout is as tall as its tallest.
                    height: screen._shownView.implicitHeight
                    anchors.verticalCenter: parent.verticalCenter
                    // The views below are in the order of UpdateScreenModel.StageView. Each is as
                    // wide as the screen from the start, before the layout sizes it (the progress
                    // bar takes its width from its view's), and centres its parts.
                    currentIndex: model.stageView

                    PreparingUpdate {
                        headingText: model.headingFor(UpdateScreenModel.Preparing)
                        Layout.maximumWidth: Infinity
                        width: stages.width
                        onVisibleChanged: if (visible) Navigator.moveFocus(heading)
                        running: visible
                    }
                    UpdateWorking {
                        headingText: model.headingFor(UpdateScreenModel.Working)
                        Layout.maximumWidth: Infinity
                        width: stages.width
                        onVisibleChanged: if (visible) Navigator.moveFocus(heading)
                        barValue: model.barValue
                        progressLabel: model.progressLabel
                    }
                    UpdateComplete {
                        headingText: model.headingFor(UpdateScreenModel.Complete)
                        Layout.maximumWidth: Infinity
                        width: stages.width
                        onVisibleChanged: if (visible) Navigator.moveFocus(heading)
                    }
                    UpdateErrorMessage {
                        Layout.maximumWidth: Infinity
                        width: stages.width
                        onVisibleChanged: if (visible) Navigator.moveFocus(heading)
                        message: model.message
                        port: model.port
                        cause: model.cause
                    }
                }
            }

            Footer {
                Layout.fillWidth: true
            }
        }
    }
}
