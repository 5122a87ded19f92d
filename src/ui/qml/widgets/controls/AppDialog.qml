import QtQuick
import Zarvo
import QtQuick.Layouts
import QtQuick.Templates as T

// A modal dialog with a tonal surface and rounded corners. A press outside it, or Escape, closes
// it without running any of its buttons. What it holds is laid out in a column; buttons go into
// `actions`, laid out at the end of the last row, and Tab moves among them.
T.Dialog {
    id: dialog

    property alias actions: actionRow.data
    // What has the keyboard focus when the dialog opens: its safe choice, or where there is
    // none, its heading.
    property Item initialFocus: null
    readonly property Text heading: titleText

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: T.Popup.CloseOnPressOutside | T.Popup.CloseOnEscape
    // Takes the keyboard focus when it opens, so that Tab, Enter and Escape reach it.
    focus: true
    width: Math.min(implicitWidth, parent ? parent.width - 48 : implicitWidth)
    // As wide as its widest part needs, within 280 to 720.
    implicitWidth: Math.max(280, Math.min(720, Math.max(implicitContentWidth + leftPadding + rightPadding,
                                                        implicitHeaderWidth, implicitFooterWidth)))
    implicitHeight: implicitHeaderHeight + implicitContentHeight + implicitFooterHeight + topPadding + bottomPadding
    padding: 24
    topPadding: title ? 16 : 24
    bottomPadding: 8

    // The popup hands its focus on to it as it opens; a Tab pressed during the opening stays.
    onAboutToShow: if (initialFocus) initialFocus.focus = true

    // The focus never leaves the open dialog: Tab past its last control comes back to its first,
    // Shift+Tab before its first goes round to its last, and whatever else takes the focus away
    // (a view behind that comes into view) gives it back. Of dialogs stacked over each other only
    // the top one keeps it: two that each took it back would hand it to and fro without end.
    property Item _focusedInside: null
    readonly property Item _frame: contentItem.parent
    readonly property bool _onTop: {
        const stacked = Navigator.openDialogs;
        const at = stacked.indexOf(dialog);
        return at < 0 || at === stacked.length - 1;
    }
    on_OnTopChanged: if (_onTop) _keepFocusInside()
    Connections {
        target: dialog.opened && dialog._onTop && dialog._frame ? dialog._frame.Window.window : null
        function onActiveFocusItemChanged() { dialog._keepFocusInside(); }
    }
    function _isInside(item) {
        for (let at = item; at; at = at.parent) {
            if (at === dialog._frame)
                return true;
        }
        return false;
    }
    // The dialog's controls that Tab reaches, in the order it reaches them.
    function _tabChain() {
        const chain = [];
        let item = _frame.nextItemInFocusChain(true);
        for (let step = 0; item && step < 500; ++step, item = item.nextItemInFocusChain(true)) {
            if (!_isInside(item))
                continue;
            if (chain.indexOf(item) >= 0)
                break;
            chain.push(item);
        }
        return chain;
    }
    function _keepFocusInside() {
        const focused = _frame && _frame.Window.window ? _frame.Window.window.activeFocusItem : null;
        if (!focused || !opened)
            return;
        if (_isInside(focused)) {
            _focusedInside = focused;
            return;
        }
        const chain = _tabChain();
        if (chain.length === 0) {
            if (_focusedInside)
                _focusedInside.forceActiveFocus();
            return;
        }
        // Out past the last control: Tab; anywhere else: Shift+Tab, or a view that took it.
        const wentOnFromTheLast = _focusedInside === chain[chain.length - 1];
        (wentOnFromTheLast ? chain[0] : chain[chain.length - 1]).forceActiveFocus(Qt.TabFocusReason);
    }
    // A dialog's action runs once: however fast the taps come, the buttons stop answering as soon
    // as one of them has closed the dialog.
    onAboutToHide: actionRow.enabled = false
    // Title, content, buttons: the order in which Tab and screen readers go through them. The
    // template places the buttons before the content; given their parent anew, they come last.
    Component.onCompleted: {
        const frame = footer.parent;
        footer.parent = null;
        footer.parent = frame;
    }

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

        Heading {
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
