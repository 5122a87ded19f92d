pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import Zarvo

// Shows one error message: title, subtitle, the instruction panel and, when the message has
// one, the link that opens in the browser. Scrolls when the parent gives it less height.
Item {
    id: root
    objectName: "errorMessageWidget"

    required property errorMessageRef message
    // The title, which takes the focus when the message comes into view.
    readonly property Text heading: titleText

    implicitWidth: 600
    implicitHeight: column.implicitHeight

    Flickable {
        id: scrollArea
        objectName: "errorMessageScroll"
        width: Math.min(600, root.width)
        height: Math.min(column.implicitHeight, root.height)
        anchors.centerIn: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            policy: scrollArea.contentHeight > scrollArea.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        FocusInView {
            flickable: scrollArea
        }

        ColumnLayout {
            id: column
            width: scrollArea.width
            spacing: 0

            // Title and subtitle are centred as blocks; their wrapped lines align to the start.
            Heading {
                id: titleText
                objectName: "errorTitle"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: column.width
                text: root.message.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            Item { implicitHeight: 30 }
            BodyText {
                objectName: "errorSubtitle"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: column.width
                large: true
                text: root.message.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            Item { implicitHeight: 16 }

            Rectangle {
                id: panel
                objectName: "instructionPanel"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: column.width
                Layout.preferredWidth: panelColumn.implicitWidth + 40
                implicitHeight: panelColumn.implicitHeight + 40
                radius: 20
                color: Theme.onBackground

                ColumnLayout {
                    id: panelColumn
                    x: 20
                    y: 20
                    width: panel.width - 40
                    spacing: 0

                    IconGlyph {
                        objectName: "errorIcon"
                        Layout.alignment: Qt.AlignHCenter
                        glyph: "\ue88e" // info
                        pixelSize: 50
                        color: Theme.error
                        Accessible.ignored: true
                    }

                    Repeater {
                        model: root.message.instructions
                        delegate: BodyText {
                            required property string modelData
                            required property int index
                            objectName: "instruction" + index
                            Layout.alignment: Qt.AlignHCenter
                            Layout.maximumWidth: panelColumn.width
                            large: true
                            text: modelData
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            // Dark on the light panel.
                            color: Theme.background
                            wrapMode: Text.Wrap
                        }
                    }

                    // Present whenever the message carries a link, an empty one included; built
                    // only then, as most messages have none.
                    Repeater {
                        model: root.message.hasLink ? 1 : 0
                        delegate: Item {
                            objectName: "linkBox"
                            Layout.alignment: Qt.AlignHCenter
                            implicitWidth: 400
                            implicitHeight: 120

                            Rectangle {
                                id: card
                                objectName: "linkCard"
                                anchors.fill: parent
                                anchors.leftMargin: 50
                                anchors.rightMargin: 50
                                anchors.topMargin: 20
                                anchors.bottomMargin: 20
                                radius: 12
                                color: Theme.surface1
                                layer.enabled: true
                                layer.effect: ElevationEffect { elevation: 1 }
                            }

                            // Over the card rather than in its shadow layer, which would cut off a
                            // long address at the card's edges. A text rather than a button, so that
                            // screen readers hear it as a link (Qt 6.4's buttons always say button).
                            Text {
                                id: link
                                objectName: "errorLink"
                                anchors.centerIn: card
                                width: Math.min(implicitWidth, card.width)
                                height: Math.min(implicitHeight, card.height)
                                text: root.message.hasLink ? root.message.link : ""
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font: Theme.bodyLarge.font
                                color: Theme.primary
                                wrapMode: Text.Wrap

                                function activate() {
                                    MessageLink.tap(text);
                                }

                                activeFocusOnTab: true
                                Accessible.role: Accessible.Link
                                Accessible.name: text
                                Accessible.onPressAction: link.activate()
                                Keys.onPressed: (event) => {
                                    const keys = [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Space];
                                    if (keys.includes(event.key) && event.modifiers === Qt.NoModifier) {
                                        event.accepted = true;
                                        if (!event.isAutoRepeat)
                                            link.activate();
                                    }
                                }

                                Ripple {
                                    z: -1
                                    anchors.fill: parent
                                    clipRadius: 4
                                    pressed: tapArea.pressed
                                    anchor: link
                                    active: tapArea.pressed || tapArea.containsMouse
                                    color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
                                }
                                MouseArea {
                                    id: tapArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: link.activate()
                                }
                                FocusRing {
                                    focusItem: link
                                    offset: 2
                                    radius: 6
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
