pragma Singleton
import QtQuick
import QtQuick.Controls
import Zarvo

// The one navigation stack: pages pushed over the home page, and modal dialogs over them.
// Popping closes whatever is on top: the newest open dialog, otherwise the top page.
QtObject {
    id: navigator

    property StackView stack: null
    property Item overlay: null
    // A script array, replaced whole on each change: Qt 6.4's list<QtObject> has neither concat()
    // nor iteration, and the tests' harness reads the dialogs as a variant list.
    property var openDialogs: []

    function push(component, properties) {
        return stack.push(component, properties || {});
    }

    function pushUpdateScreen() {
        return push(ViewComponents.component(ViewComponents.UpdateScreen));
    }

    // Builds a dialog from `component` over the current page and opens it. An outside click
    // closes it without running any of its buttons.
    function showDialog(component, properties) {
        const dialog = component.createObject(overlay, properties || {});
        if (!dialog) {
            console.warn("dialog could not be built:", component.errorString());
            return null;
        }
        openDialogs = openDialogs.concat([dialog]);
        dialog.closed.connect(function () {
            openDialogs = openDialogs.filter(d => d !== dialog);
            if (openDialogs.length === 0 && pendingFocus) {
                const item = pendingFocus;
                pendingFocus = null;
                item.forceActiveFocus();
            }
            // Closed while the window is torn down, the dialog may be half gone already.
            if (dialog && typeof dialog.destroy === "function")
                dialog.destroy();
        });
        dialog.open();
        return dialog;
    }

    // Opens one of the module's dialogs (a `ViewComponents` view).
    function showViewDialog(view, properties) {
        return showDialog(ViewComponents.component(view), properties);
    }

    // Gives `item` the keyboard focus, as a view that comes into view does for its first
    // control or heading; the control's ring shows when the person is using the keyboard. While a
    // dialog is open the focus stays in it, and `item` has it once the last dialog has closed.
    property Item pendingFocus: null
    function moveFocus(item) {
        if (!item)
            return;
        if (openDialogs.length > 0) {
            pendingFocus = item;
            return;
        }
        item.forceActiveFocus();
    }

    // Back to the device screen, whatever lies over it.
    function goHome() {
        for (const dialog of openDialogs)
            dialog.close();
        if (stack && stack.depth > 1)
            stack.pop(null);
    }

    function pop() {
        if (openDialogs.length > 0)
            openDialogs[openDialogs.length - 1].close();
        else if (stack && stack.depth > 1)
            stack.pop();
    }
}
