import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Corvinta.Design
import Corvinta.State
import Corvinta.Meeting

// What to export of one meeting and as what: six section switches (only those with content can
// be turned on; every one with content starts on except the transcript), PDF or Markdown, and
// "Export as …", which closes the sheet and, a moment later, asks where to save the file. The
// owner shows the exporter's questions and failures (a replace confirmation, an alert),
// which come after the sheet has closed.
//   ExportOptionsSheet { appState: state; meetingId: id; presented: show; onClosed: show = false }
ModalSheet {
    id: sheet
    required property AppState appState
    property string meetingId
    // The pause between closing the sheet and opening the save dialog.
    property int saveDialogDelayMs: 150
    readonly property alias exporter: exporter
    readonly property alias saveDialog: saveDialog
    property var pendingFlags: []
    property int pendingFormat: MeetingExporter.Pdf

    minimumWidth: 400
    minimumHeight: 100
    width: 400
    height: Math.min(hostHeight, body.implicitHeight)

    MeetingExporter {
        id: exporter
        appState: sheet.appState
        meetingId: sheet.meetingId
    }

    // Called by the sheet's export button: close, then ask for the destination.
    function requestExport(flags: var, format: int) {
        pendingFlags = flags
        pendingFormat = format
        close()
        saveTimer.restart()
    }
    function saveTo(file: url) {
        exporter.start(pendingFlags, pendingFormat, file)
    }
    Timer {
        id: saveTimer
        interval: sheet.saveDialogDelayMs
        onTriggered: {
            saveDialog.title = sheet.pendingFormat === MeetingExporter.Markdown ? "Export as Markdown" : "Export as PDF"
            saveDialog.nameFilters = sheet.pendingFormat === MeetingExporter.Markdown
                ? ["Markdown (*.md)", "All files (*)"] : ["PDF (*.pdf)"]
            saveDialog.selectedFile = exporter.proposedFileUrl(saveDialog.currentFolder, sheet.pendingFormat)
            saveDialog.open()
        }
    }
    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        fileMode: FileDialog.SaveFile
        // Qt 6.4's own dialog labels its button "Open" whatever the mode.
        acceptLabel: "Save"
        // The exporter asks before it replaces a file (a confirmation), with or without a
        // dialog that would ask on its own. (Qt 6.4's types of QtQuick.Dialogs do not
        // describe the options' flags, which the dialog has.)
        options: FileDialog.DontConfirmOverwrite // qmllint disable
        currentFolder: exporter.documentsFolder
        // The exporter reads the typed name (and gives it the format's extension): the dialog
        // would put a default suffix into the middle of a name with "#" or "?".
        onAccepted: sheet.saveTo(exporter.chosenFileUrl(currentFolder, selectedFile, sheet.pendingFormat))
    }

    // Each presentation starts from the meeting's defaults and PDF.
    onAboutToShow: {
        body.options = exporter.smartDefaults()
        body.available = exporter.availability()
        body.format = MeetingExporter.Pdf
    }

        Column {
            id: body
            objectName: "exportOptions"
            width: sheet.width
            property var options: []
            property var available: []
            property int format: MeetingExporter.Pdf
            spacing: 0

            function flip(i: int) {
                if (!available[i])
                    return
                const next = options.slice()
                next[i] = !next[i]
                options = next
            }

            // Title bar.
            Item {
                width: body.width
                height: titleColumn.implicitHeight + 32
                Column {
                    id: titleColumn
                    x: 22
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 44 - 30
                    spacing: 2
                    Text {
                        text: "Export"
                        textFormat: Text.PlainText
                        font.pointSize: 15
                        font.weight: Font.DemiBold
                        color: Theme.labelPrimary
                    }
                    Text {
                        objectName: "exportMeetingTitle"
                        width: parent.width
                        text: exporter.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pointSize: 11
                        color: Theme.labelSecondary
                    }
                }
                AbstractButton {
                    objectName: "exportCloseButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 22
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    Accessible.name: "Close"
                    onClicked: sheet.close()
                    background: Rectangle {
                        radius: 11
                        color: Qt.rgba(Theme.labelPrimary.r, Theme.labelPrimary.g, Theme.labelPrimary.b, 0.07)
                    }
                    contentItem: SymbolIcon {
                        name: "xmark"
                        pointSize: 10
                        font.weight: Font.DemiBold
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.labelSecondary
                    }
                }
            }
            Rectangle { width: body.width; height: 1; color: Theme.separator }

            // Sections.
            Text {
                width: body.width
                leftPadding: 22
                topPadding: 14
                bottomPadding: 8
                text: "INCLUDE IN EXPORT"
                textFormat: Text.PlainText
                font.pointSize: 10
                font.weight: Font.DemiBold
                color: Theme.labelSecondary
            }
            Repeater {
                id: rows
                model: [
                    { title: "Brief Summary", icon: "text.quote", subtitle: "AI-generated overview" },
                    { title: "Meeting Notes", icon: "list.bullet.clipboard", subtitle: "Structured notes with action items" },
                    { title: "Transcript", icon: "waveform", subtitle: "Full word-for-word transcript" },
                    { title: "Your Notes", icon: "pencil.and.scribble", subtitle: "Notes added during the recording" },
                    { title: "Screenshots", icon: "photo.stack", subtitle: exporter.screenshotsSubtitle },
                    { title: "Visual Walk", icon: "play.square.stack", subtitle: "AI narrative with inline screenshots" }
                ]
                onItemAdded: (index, item) => {
                    const row = item as ExportRow
                    row.width = Qt.binding(() => body.width)
                    row.divided = row.index < 5
                    row.available = Qt.binding(() => body.available[row.index] === true)
                    row.isOn = Qt.binding(() => body.options[row.index] === true)
                    row.flipped.connect(() => body.flip(row.index))
                }
                delegate: ExportRow {}
            }
            Item { width: 1; height: 10 }
            Rectangle { width: body.width; height: 1; color: Theme.separator }

            // Format.
            Column {
                width: body.width
                topPadding: 14
                bottomPadding: 14
                spacing: 10
                Text {
                    leftPadding: 22
                    text: "FORMAT"
                    textFormat: Text.PlainText
                    font.pointSize: 10
                    font.weight: Font.DemiBold
                    color: Theme.labelSecondary
                }
                Row {
                    x: 22
                    width: parent.width - 44
                    spacing: 8
                    FormatPill {
                        objectName: "pdfPill"
                        width: (parent.width - 8) / 2
                        symbol: "doc.richtext"
                        text: exporter.formatText(MeetingExporter.Pdf)
                        selected: body.format === MeetingExporter.Pdf
                        onClicked: body.format = MeetingExporter.Pdf
                    }
                    FormatPill {
                        objectName: "markdownPill"
                        width: (parent.width - 8) / 2
                        symbol: "doc.text"
                        text: exporter.formatText(MeetingExporter.Markdown)
                        selected: body.format === MeetingExporter.Markdown
                        onClicked: body.format = MeetingExporter.Markdown
                    }
                }
            }
            Rectangle { width: body.width; height: 1; color: Theme.separator }

            // Actions.
            Item {
                width: body.width
                height: 26 + 32
                LiquidButtonStyle {
                    objectName: "cancelExportButton"
                    x: 22
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Cancel"
                    onClicked: sheet.close()
                }
                LiquidButtonStyle {
                    objectName: "startExportButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 22
                    anchors.verticalCenter: parent.verticalCenter
                    isPrimary: true
                    symbol: body.format === MeetingExporter.Pdf ? "doc.richtext" : "doc.text"
                    text: "Export as " + exporter.formatText(body.format)
                    onClicked: sheet.requestExport(body.options, body.format)
                }
            }
        }
}
