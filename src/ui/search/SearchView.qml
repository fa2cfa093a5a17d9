import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Corvinta.Design
import Corvinta.Calendar
import Corvinta.Search
import Corvinta.State

// qmllint disable unqualified
// The Loaders here make components of this file, which read the file's ids. On Qt 6.4 a
// Loader cannot make a bound component ("Cannot instantiate bound component outside its
// creation context"), so this file keeps the unbound components and their ids.

// The search screen: a query field, example queries, and the meetings the retrieval index
// finds, best first; a card opens its meeting in a sheet.
//   SearchView { appState: root.appState; documentComponent: meetingDocument }
Item {
    id: screen

    required property AppState appState
    // The document a chosen meeting opens in (MeetingDetailSheet's documentComponent: it is
    // given the meeting's id as `meetingId`); without one the sheet shows the meeting's title.
    property Component documentComponent: null

    readonly property SearchViewModel model: viewModel

    SearchViewModel {
        id: viewModel
        appState: screen.appState
    }

    // The field takes the keyboard focus once the screen is shown (after the click that showed it).
    Component.onCompleted: focusLater.restart()

    Timer {
        id: focusLater
        interval: 0
        onTriggered: queryField.forceActiveFocus()
    }

    AppBackground {}

    Rectangle {
        anchors.fill: header
        color: Theme.material
    }

    Column {
        id: header
        width: parent.width
        spacing: 12

        Item {
            width: parent.width
            height: titleText.implicitHeight + 16
            Text {
                id: titleText
                x: 24
                y: 16
                text: "Search"
                font.pointSize: 22
                font.bold: true
                color: Theme.labelPrimary
            }
            Text {
                objectName: "searchCount"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: titleText.verticalCenter
                visible: viewModel.countText.length > 0
                text: viewModel.countText
                textFormat: Text.PlainText
                font.pointSize: 10
                font.weight: Font.Medium
                color: Theme.labelTertiary
            }
        }

        Rectangle {
            id: fieldRow
            x: 24
            width: parent.width - 48
            height: 44
            radius: 12
            color: Theme.material
            border.width: 1
            border.color: viewModel.query.length > 0 ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.4)
                                                     : Theme.borderSubtle

            SymbolIcon {
                id: searchIcon
                objectName: "searchIcon"
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                name: viewModel.isSearching ? "circle.dotted" : "magnifyingglass"
                pointSize: 15
                font.weight: Font.Medium
                color: viewModel.query.length > 0 ? Theme.orange : Theme.labelTertiary
                SequentialAnimation on opacity {
                    running: viewModel.isSearching
                    loops: Animation.Infinite
                    onRunningChanged: if (!running) searchIcon.opacity = 1
                    NumberAnimation { to: 0.35; duration: 600; easing.type: Easing.InOutQuad }
                    NumberAnimation { to: 1; duration: 600; easing.type: Easing.InOutQuad }
                }
            }
            TextField {
                id: queryField
                objectName: "queryField"
                anchors.left: searchIcon.right
                anchors.leftMargin: 10
                anchors.right: buttons.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: "Search meetings by topic, decision, person\u2026"
                font.pointSize: 15
                color: Theme.labelPrimary
                placeholderTextColor: Theme.labelTertiary
                background: null
                text: viewModel.query
                onTextEdited: viewModel.query = text
                onAccepted: viewModel.runSearch()
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                visible: viewModel.query.length > 0
                width: visible ? implicitWidth : 0

                SymbolButton {
                    objectName: "clearButton"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "xmark.circle.fill"
                    color: Theme.labelTertiary
                    text: "Clear"
                    onClicked: viewModel.clear()
                }
                LiquidButtonStyle {
                    objectName: "searchButton"
                    isPrimary: true
                    text: "Search"
                    font.pointSize: 11
                    font.weight: Font.DemiBold
                    onClicked: viewModel.runSearch()
                }
            }
        }
        Item { width: 1; height: 0 }
    }

    Rectangle {
        id: divider
        anchors.top: header.bottom
        width: parent.width
        height: 1
        color: Theme.borderSubtle
    }

    Item {
        id: content
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        ListView {
            id: resultsList
            objectName: "resultsList"
            anchors.fill: parent
            visible: viewModel.showsResults && viewModel.results.count > 0
            topMargin: 16
            bottomMargin: 16
            spacing: 10
            clip: true
            model: viewModel.results
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: SearchResultCard {
                x: 24
                width: resultsList.width - 48
                onClicked: viewModel.selectResult(index)
                // A card reached by Tab scrolls into view, and the next one is made in time.
                onActiveFocusChanged: if (activeFocus) resultsList.positionViewAtIndex(index, ListView.Contain)
            }
        }

        Column {
            id: noResults
            objectName: "noResults"
            visible: viewModel.showsResults && viewModel.results.count === 0
            width: parent.width
            y: 60 + 60
            spacing: 12
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "magnifyingglass"
                pointSize: 36
                font.weight: Font.Light
                color: Theme.labelTertiary
            }
            Text {
                objectName: "noResultsTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width - 48)
                text: "No results for \"" + viewModel.query + "\""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pointSize: 13
                font.weight: Font.DemiBold
                color: Theme.labelSecondary
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width - 48)
                text: "Try different words, a topic, or a person's name."
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.pointSize: 11
                color: Theme.labelTertiary
            }
        }

        Item {
            id: introduction
            objectName: "introduction"
            anchors.fill: parent
            anchors.margins: 40
            visible: !viewModel.showsResults

            Column {
                anchors.centerIn: parent
                spacing: 20
                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    // The glyph filled with the orange gradient, top-leading to bottom-trailing.
                    Item {
                        objectName: "introIcon"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: introGlyph.implicitWidth
                        height: introGlyph.implicitHeight
                        // Only measured: the glyph, its font and its size.
                        SymbolIcon {
                            id: introGlyph
                            name: "sparkle.magnifyingglass"
                            pointSize: 44
                            font.weight: Font.Light
                            visible: false
                        }
                        TextMetrics {
                            id: glyphMetrics
                            font: introGlyph.font
                            text: introGlyph.text
                        }
                        Shape {
                            anchors.fill: parent
                            // A path's edges are smoothed only when drawn multisampled.
                            layer.enabled: true
                            layer.samples: 4
                            ShapePath {
                                strokeColor: "transparent"
                                fillColor: "white"
                                // Across the glyph itself, corner to corner.
                                fillGradient: LinearGradient {
                                    x1: glyphPath.x; y1: glyphPath.y
                                    x2: glyphPath.x + glyphMetrics.tightBoundingRect.width
                                    y2: glyphPath.y + glyphMetrics.tightBoundingRect.height
                                    GradientStop { position: 0; color: Theme.orangeGlow[0] }
                                    GradientStop { position: 1; color: Theme.orangeGlow[1] }
                                }
                                // The path starts at the glyph's own corner; placed where the
                                // text would draw it.
                                PathText {
                                    id: glyphPath
                                    x: glyphMetrics.tightBoundingRect.x
                                    y: introGlyph.baselineOffset + glyphMetrics.tightBoundingRect.y
                                    text: introGlyph.text
                                    font: introGlyph.font
                                }
                            }
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Semantic Search"
                        font.pointSize: 15
                        font.weight: Font.DemiBold
                        color: Theme.labelPrimary
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Ask in natural language. The AI finds meetings by meaning,\nnot just matching words."
                        horizontalAlignment: Text.AlignHCenter
                        font.pointSize: 11
                        color: Theme.labelTertiary
                    }
                }
                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(420, introduction.width)
                    spacing: 8
                    Text {
                        leftPadding: 4
                        text: "TRY SEARCHING FOR"
                        font.pointSize: 10
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.6
                        color: Theme.labelTertiary
                    }
                    Flow {
                        objectName: "examples"
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: viewModel.exampleQueries
                            // Tab reaches a chip; Space, Return or Enter run it as a click does.
                            delegate: AbstractButton {
                                id: chip
                                required property string modelData
                                objectName: "example:" + modelData
                                text: modelData
                                focusPolicy: Qt.StrongFocus
                                padding: 0
                                leftPadding: 12
                                rightPadding: 12
                                topPadding: 6
                                bottomPadding: 6
                                Accessible.role: Accessible.Button
                                Accessible.name: modelData
                                Keys.onReturnPressed: clicked()
                                Keys.onEnterPressed: clicked()
                                onClicked: viewModel.runExample(chip.modelData)
                                contentItem: Text {
                                    text: chip.modelData
                                    textFormat: Text.PlainText
                                    font.pointSize: 11
                                    color: Theme.labelPrimary
                                }
                                background: Rectangle {
                                    radius: height / 2
                                    color: Theme.material
                                    border.color: Theme.borderSubtle
                                    border.width: 0.75
                                    FocusFrame {
                                        shown: chip.visualFocus
                                        radius: height / 2
                                    }
                                }
                                HoverHandler { cursorShape: Qt.PointingHandCursor }
                            }
                        }
                    }
                }
            }
        }
    }

    // The meeting's document, in the same sheet the feed and the calendar open.
    MeetingDetailSheet {
        objectName: "meetingSheet"
        meetingId: viewModel.selectedMeetingId
        documentComponent: screen.documentComponent
        presented: viewModel.hasSelectedMeeting
        onClosed: viewModel.closeSelectedMeeting()
    }
}
