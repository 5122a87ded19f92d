import QtQuick
import Zarvo

// A view's or a dialog's title: screen readers announce it as a heading, and it is what takes the
// focus when its view comes into view.
Text {
    font: Theme.titleMedium.font
    color: Theme.titleMedium.color
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
