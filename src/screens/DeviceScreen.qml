import QtQuick
import Zarvo

// The home page's body.
Item {
    id: deviceScreen
    objectName: "deviceScreen"
}
