import QtQuick
import QtQuick.Layouts
import Corvinta.Design

// A hairline between rows, inset on the leading side.
Rectangle {
    property real leadingInset: 16
    property real trailingInset: 0

    Layout.fillWidth: true
    Layout.leftMargin: leadingInset
    Layout.rightMargin: trailingInset
    implicitHeight: 1
    color: Theme.separator
}
