import QtQuick

// Scrolls a Flickable so that the item that takes the keyboard focus inside it comes into view:
// Tab never moves to a control below the visible part of a scrolled view.
Item {
    id: follower

    required property Flickable flickable
    // Space kept between the focused item and the Flickable's edge.
    property real margin: 8

    function reveal(item) {
        let inside = false;
        for (let ancestor = item; ancestor; ancestor = ancestor.parent) {
            if (ancestor === flickable.contentItem) {
                inside = true;
                break;
            }
        }
        if (!inside)
            return;
        const area = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height);
        const bottom = Math.max(0, flickable.contentHeight - flickable.height);
        if (area.y - margin < flickable.contentY)
            flickable.contentY = Math.max(0, area.y - margin);
        else if (area.y + area.height + margin > flickable.contentY + flickable.height)
            flickable.contentY = Math.min(bottom, area.y + area.height + margin - flickable.height);
    }

    Connections {
        target: follower.Window.window
        function onActiveFocusItemChanged() {
            follower.reveal(follower.Window.activeFocusItem);
        }
    }
}
