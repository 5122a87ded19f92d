import QtQuick
import Zarvo
import QtQuick.Layouts
import QtQuick.Templates as T

// A modal dialog with a tonal surface and rounded corners. A press outside it closes it without
// running any of its buttons. What it holds is laid out in a column; buttons go into `actions`,
// laid out at the end of the last row.
T.Dialog {
    id: dialog

    property alias actions: actionRow.data

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: T.Popup.CloseOnPressOutside | T.Popup.CloseOnEscape
    width: Math.min(implicitWidth, parent ? parent.width - 48 : implicitWidth)
    // As wide as its widest part needs, within 280 to 720.
    implicitWidth: Math.max(280, Math.min(720, Math.max(implicitContentWidth + leftPadding + rightPadding,
                                                        implicitHeaderWidth, implicitFooterWidth)))
    implicitHeight: implicitHeaderHeight + implicitContentHeight + implicitFooterHeight + topPadding + bottomPadding
    padding: 24
    topPadding: title ? 16 : 24
    bottomPadding: 8

    background: Rectangle {
        radius: 28
        color: Theme.surface3
    }

    header: Item {
        visible: dialog.title !== ""
        // The title's width on one line, from metrics: a wrapping text's own implicit width
        // follows the width it is given, which here follows this.
        implicitWidth: titleMetrics.advanceWidth + titleText.leftPadding + titleText.rightPadding
        implicitHeight: visible ? titleText.implicitHeight : 0

        Text {
            id: titleText
            width: parent.width
            text: dialog.title
            font: Theme.titleSmall.font
            color: Theme.onSurface
            wrapMode: Text.Wrap
            padding: 24
            bottomPadding: 0
        }
        TextMetrics {
            id: titleMetrics
            font: Theme.titleSmall.font
            text: dialog.title
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
    }

    footer: Item {
        implicitWidth: actionRow.implicitWidth + 48
        implicitHeight: actionRow.implicitHeight + 24
        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            spacing: 8
        }
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.6)
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; duration: 150; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.9; to: 1.0; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1.0; to: 0.0; duration: 100 }
    }
}
