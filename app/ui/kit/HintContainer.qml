// Tells the hints inside it how wide the window's content is.
import QtQuick

Item {
    readonly property real hintContainerWidth: width
}
