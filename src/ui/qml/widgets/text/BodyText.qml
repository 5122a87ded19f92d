import QtQuick
import Zarvo

// Running text that screen readers read out as it stands; `large` for the update screen's and
// the error messages' sentences.
Text {
    property bool large: false

    font: large ? Theme.bodyLarge.font : Theme.bodyMedium.font
    color: large ? Theme.bodyLarge.color : Theme.bodyMedium.color
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
