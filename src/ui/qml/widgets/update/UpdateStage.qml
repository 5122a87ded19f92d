import QtQuick
import QtQuick.Layouts

// One stage view of the update screen: a column whose heading takes the keyboard focus when the
// stage comes into view, so that a screen reader says it.
ColumnLayout {
    property Text heading: null

    spacing: 0
}
