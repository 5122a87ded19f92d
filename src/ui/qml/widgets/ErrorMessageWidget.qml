pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import QtQuick.Templates as T
import Zarvo

// Shows one error message: title, subtitle, the instruction panel and, when the message has
// one, the link that opens in the browser. Scrolls when the parent gives it less height.
Item {
    id: root
    objectName: "errorMessageWidget"

    // An ErrorMessageRef.
    required property var message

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

        ColumnLayout {
            id: column
            width: scrollArea.width
            spacing: 0

            // Title and subtitle are centred as blocks; their wrapped lines align to the start.
            Text {
                objectName: "errorTitle"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: column.width
                text: root.message.title
                textFormat: Text.PlainText
                font: Theme.titleMedium.font
                color: Theme.titleMedium.color
                wrapMode: Text.Wrap
            }
            Item { implicitHeight: 30 }
            Text {
                objectName: "errorSubtitle"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: column.width
                text: root.message.subtitle
                textFormat: Text.PlainText
                font: Theme.bodyLarge.font
                color: Theme.bodyLarge.color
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
                    }

                    Repeater {
                        model: root.message.instructions
                        delegate: Text {
                            required property string modelData
                            required property int index
                            objectName: "instruction" + index
                            Layout.alignment: Qt.AlignHCenter
                            Layout.maximumWidth: panelColumn.width
                            text: modelData
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            font: Theme.bodyLarge.font
                            color: Theme.background
                            wrapMode: Text.Wrap
                        }
                    }

                    // Present whenever the message carries a link, an empty one included.
                    Item {
                        objectName: "linkBox"
                        visible: root.message.hasLink
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 400
                        implicitHeight: visible ? 120 : 0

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
                        // long address at the card's edges.
                        T.AbstractButton {
                            id: link
                            objectName: "errorLink"
                            anchors.centerIn: card
                            width: Math.min(implicitWidth, card.width)
                            height: Math.min(implicitHeight, card.height)
                            implicitWidth: contentItem.implicitWidth
                            implicitHeight: contentItem.implicitHeight
                            text: root.message.hasLink ? root.message.link : ""
                            onClicked: MessageLink.tap(text)

                            contentItem: Text {
                                text: link.text
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font: Theme.bodyLarge.font
                                color: Theme.primary
                                wrapMode: Text.Wrap
                            }
                            background: Ripple {
                                clipRadius: 4
                                pressed: link.pressed
                                anchor: link
                                active: link.down || link.hovered
                                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
                            }
                        }
                    }
                }
            }
        }
    }
}
