pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// A card's title (bold, rounded, white) over its centred explanation.
//   CardHeading { title: "Meet Orbly"; detail: "Your AI meeting companion." }
ColumnLayout {
    id: heading
    property string title
    property string detail
    property real titleSize: 23
    Layout.fillWidth: true
    spacing: 9
    Text {
        objectName: "headingTitle"
        Layout.fillWidth: true
        text: heading.title
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        font.pointSize: heading.titleSize
        font.weight: Font.Bold
        color: "white"
    }
    Text {
        objectName: "headingDetail"
        Layout.fillWidth: true
        visible: heading.detail.length > 0
        text: heading.detail
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        lineHeight: 1.2
        font.pointSize: 10.5
        color: Qt.rgba(1, 1, 1, 0.52)
    }
}
