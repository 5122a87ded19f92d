import QtQuick
import Zarvo

// A side note in small type, read out as it stands.
Text {
    font: Theme.bodySmall.font
    color: Theme.bodySmall.color
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
