import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Corvinta.Design
import Corvinta.State
import Corvinta.Calendar

// qmllint disable unqualified
// The Loaders here make components of this file, which read the file's ids. On Qt 6.4 a
// Loader cannot make a bound component ("Cannot instantiate bound component outside its
// creation context"), so this file keeps the unbound components and their ids.

// The calendar: meetings by day, week, month or year around AppState.navigation.selectedDate under a
// header that moves the period, searches and starts a new meeting. Covered by the recording
// screen while recording; asks the shell to open a meeting or the screen picker; asks before
// deleting.
//   DashboardView { appState: root.appState; searchText: root.searchText
//                   calendarViewType: root.calendarViewType
//                   onSearchTextEdited: text => root.searchText = text
//                   onCalendarViewTypeEdited: viewType => root.calendarViewType = viewType }
Item {
    id: dashboard
    required property AppState appState
    // Owned by the main window, which follows the two edit signals.
    required property string searchText
    required property string calendarViewType
    signal searchTextEdited(string text)
    signal calendarViewTypeEdited(string viewType)
    // The shell shows the meeting sheet and the screen picker these ask for.
    signal meetingOpenRequested(string meetingId)
    signal screenPickerRequested()
    // From the recording screens: the running recording, over the calendar while it lasts.
    property Component recordingComponent: null

    readonly property real hourHeight: 130
    readonly property real timeAxisWidth: 54
    readonly property int maxColumnsWeek: 6
    readonly property int maxColumnsDay: 12

    property string meetingToDelete: ""
    property string meetingToDeleteTitle: ""
    readonly property alias deleteDialog: deleteDialog

    function openMeeting(id) { meetingOpenRequested(id) }
    function askToDelete(id, title) {
        meetingToDeleteTitle = title
        meetingToDelete = id
    }
    function consumeSelectedMeeting() {
        var id = calendar.consumeSelectedMeeting()
        if (id.length > 0)
            meetingOpenRequested(id)
    }

    CalendarScreenModel {
        id: calendar
        objectName: "calendarModel"
        appState: dashboard.appState
        granularity: dashboard.calendarViewType
        searchText: dashboard.searchText
    }
    // A moment later, so that the shell has connected to meetingOpenRequested once it made
    // this screen.
    Component.onCompleted: handOver.start()
    Timer {
        id: handOver
        interval: 0
        onTriggered: dashboard.consumeSelectedMeeting()
    }
    Connections {
        target: dashboard.appState
        function onSelectedMeetingIdChanged() { dashboard.consumeSelectedMeeting() }
    }

    Column {
        anchors.fill: parent
        CalendarHeader {
            id: header
            width: parent.width
            screen: calendar
            onRecordRequested: dashboard.screenPickerRequested()
            onImportRequested: importDialog.open()
            onSearchEdited: (text) => dashboard.searchTextEdited(text)
        }
        Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.07) }
        Loader {
            id: content
            objectName: "calendarContent"
            width: parent.width
            height: dashboard.height - header.height - 1
            readonly property string kind: dashboard.calendarViewType === "Day" ? "Day"
                                          : dashboard.calendarViewType === "Month" ? "Month"
                                          : dashboard.calendarViewType === "Year" ? "Year" : "Week"
            sourceComponent: kind === "Day" ? dayContent : kind === "Month" ? monthContent
                           : kind === "Year" ? yearContent : weekContent
        }
    }

    Component {
        id: dayContent
        TimeGridView {
            objectName: "dayGrid"
            screen: calendar
            days: [calendar.selectedJulianDay]
            maxColumns: dashboard.maxColumnsDay
            showsToday: calendar.selectedIsToday
            hourHeight: dashboard.hourHeight
            timeAxisWidth: dashboard.timeAxisWidth
            onMeetingOpened: (id) => dashboard.openMeeting(id)
            onDeleteRequested: (id, title) => dashboard.askToDelete(id, title)
        }
    }
    Component {
        id: weekContent
        WeekGridView {
            objectName: "weekView"
            screen: calendar
            timeAxisWidth: dashboard.timeAxisWidth
            onMeetingOpened: (id) => dashboard.openMeeting(id)
            onDeleteRequested: (id, title) => dashboard.askToDelete(id, title)
        }
    }
    Component {
        id: monthContent
        MonthView {
            objectName: "monthView"
            screen: calendar
            totalHeight: dashboard.height - 130
            onMeetingOpened: (id) => dashboard.openMeeting(id)
            onDeleteRequested: (id, title) => dashboard.askToDelete(id, title)
            onDayDrilledDown: (day) => {
                calendar.selectDay(day)
                dashboard.calendarViewTypeEdited("Day")
            }
        }
    }
    Component {
        id: yearContent
        YearView {
            objectName: "yearView"
            screen: calendar
            totalHeight: dashboard.height - 90
            onMonthDrilledDown: (day) => {
                calendar.selectDay(day)
                dashboard.calendarViewTypeEdited("Month")
            }
        }
    }

    // The recording screen covers the whole calendar while a recording runs.
    Rectangle {
        objectName: "recordingOverlay"
        anchors.fill: parent
        z: 100
        color: Theme.thinMaterial
        visible: opacity > 0
        opacity: dashboard.appState.isRecording ? 1 : 0
        scale: dashboard.appState.isRecording ? 1 : 0.95
        Behavior on opacity { NumberAnimation { duration: 380; easing.type: Easing.OutBack } }
        Behavior on scale { NumberAnimation { duration: 380; easing.type: Easing.OutBack } }
        MouseArea { anchors.fill: parent; enabled: parent.visible; hoverEnabled: true }
        Loader {
            anchors.fill: parent
            active: dashboard.appState.isRecording && dashboard.recordingComponent !== null
            sourceComponent: dashboard.recordingComponent
        }
    }

    // A start from "Record" here that fails says why here, and so does a refused import.
    AlertDialog {
        objectName: "recordingErrorAlert"
        title: "Recording Error"
        message: dashboard.appState.recordingErrorMessage
        presented: message.length > 0
        onClosed: dashboard.appState.recordingErrorMessage = ""
    }
    AlertDialog {
        objectName: "importErrorAlert"
        title: "Import Error"
        message: dashboard.appState.importErrorMessage
        presented: message.length > 0
        onClosed: dashboard.appState.importErrorMessage = ""
    }

    FileDialog {
        id: importDialog
        objectName: "importDialog"
        title: "Import Audio File"
        fileMode: FileDialog.OpenFile
        nameFilters: ImportFormats.audioNameFilters
        currentFolder: ImportFormats.startFolder
        onAccepted: {
            if (String(importDialog.selectedFile).startsWith("file:"))
                dashboard.appState.importAudioFromUi(selectedFile)
            else
                console.log("Permission denied to access imported file.")
        }
    }

    DeleteMeetingDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        meetingId: dashboard.meetingToDelete
        meetingTitle: dashboard.meetingToDeleteTitle
        presented: dashboard.meetingToDelete.length > 0
        onConfirmed: calendar.deleteMeeting(deleteDialog.meetingId)
        onClosed: dashboard.meetingToDelete = ""
    }
}
