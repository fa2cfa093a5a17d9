import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvinta.Design
import Corvinta.Calendar

// The calendar's header: the period's title (with today's badge in the day view and the
// week's span in the week view), back / Today / forward, the New Meeting menu and the search.
//   CalendarHeader { screen: calendar; onRecordRequested: ...; onImportRequested: ... }
Item {
    id: header
    required property CalendarScreenModel screen
    signal recordRequested()
    signal importRequested()
    signal searchEdited(string text)
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        anchors.topMargin: 14
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            RowLayout {
                spacing: 10
                Rectangle {
                    objectName: "todayBadge"
                    visible: header.screen.showsTodayBadge
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    radius: 22
                    color: Theme.red
                    Text {
                        anchors.centerIn: parent
                        text: header.screen.todayBadgeText
                        textFormat: Text.PlainText
                        font.pixelSize: 26
                        font.weight: Font.Black
                        color: "white"
                    }
                }
                ColumnLayout {
                    spacing: 1
                    Text {
                        objectName: "titleText"
                        text: header.screen.titleText
                        textFormat: Text.PlainText
                        font.pixelSize: 20
                        font.weight: Font.Bold
                        color: Theme.labelPrimary
                    }
                    Text {
                        objectName: "weekSubtitle"
                        visible: header.screen.granularity === "Week"
                        text: header.screen.weekSubtitle
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Theme.labelSecondary
                    }
                }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                Layout.preferredHeight: 30
                Layout.preferredWidth: navigator.implicitWidth
                radius: 15
                color: Theme.thinMaterial
                border.width: 1
                border.color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.1)
                Row {
                    id: navigator
                    anchors.centerIn: parent
                    component NavButton: AbstractButton {
                        id: nav
                        property string symbol
                        leftPadding: 11
                        rightPadding: 11
                        topPadding: 7
                        bottomPadding: 7
                        contentItem: Item {
                            implicitWidth: nav.symbol.length > 0 ? children[0].implicitWidth : children[1].implicitWidth
                            implicitHeight: 16
                            SymbolIcon {
                                anchors.centerIn: parent
                                visible: nav.symbol.length > 0
                                name: nav.symbol
                                pointSize: 12
                                color: Theme.labelPrimary
                            }
                            Text {
                                anchors.centerIn: parent
                                visible: nav.symbol.length === 0
                                text: nav.text
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: Theme.labelPrimary
                            }
                        }
                    }
                    NavButton { objectName: "backButton"; symbol: "chevron.left"; onClicked: header.screen.step(-1) }
                    Rectangle { width: 1; height: 18; anchors.verticalCenter: parent.verticalCenter; color: Theme.separator }
                    NavButton {
                        objectName: "todayButton"
                        text: "Today"
                        leftPadding: 14
                        rightPadding: 14
                        onClicked: header.screen.goToToday()
                    }
                    Rectangle { width: 1; height: 18; anchors.verticalCenter: parent.verticalCenter; color: Theme.separator }
                    NavButton { objectName: "forwardButton"; symbol: "chevron.right"; onClicked: header.screen.step(1) }
                }
            }
            LiquidButtonStyle {
                id: newMeeting
                objectName: "newMeetingButton"
                isPrimary: true
                symbol: "plus.circle.fill"
                text: "New Meeting"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                onClicked: newMeetingMenu.popup(newMeeting, 0, newMeeting.height + 4)
                Menu {
                    id: newMeetingMenu
                    MenuItem { objectName: "recordItem"; text: "Record"; onTriggered: header.recordRequested() }
                    MenuItem { objectName: "importItem"; text: "Import Audio File"; onTriggered: header.importRequested() }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 60
            Layout.rightMargin: 60
            Layout.preferredHeight: search.implicitHeight + 18
            radius: 14
            color: Theme.thinMaterial
            border.width: 0.75
            border.color: header.screen.searchText.length > 0 ? Theme.borderFocus : Theme.borderLight
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 10
                SymbolIcon { name: "magnifyingglass"; pointSize: 13; color: Theme.labelSecondary }
                TextField {
                    id: search
                    objectName: "searchField"
                    Layout.fillWidth: true
                    placeholderText: "Search meetings, transcripts…"
                    text: header.screen.searchText
                    onTextEdited: header.searchEdited(text)
                    font.pixelSize: 15
                    background: null
                    color: Theme.labelPrimary
                }
                SymbolIcon {
                    objectName: "clearSearchButton"
                    visible: header.screen.searchText.length > 0
                    name: "xmark.circle.fill"
                    pointSize: 13
                    color: Theme.labelTertiary
                    TapHandler { onTapped: header.searchEdited("") }
                }
            }
        }
    }
}
