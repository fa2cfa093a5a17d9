import QtQuick
import Corvinta.Meeting
import Corvinta.Assistant

// A meeting's document as the calendar and the feed open it, with the assistant's chat about
// this one meeting in its side panel.
MeetingDetailView {
    id: document
    // The document's Loader builds the panel, so the component cannot be bound to this file.
    // qmllint disable unqualified
    chatPanel: Component {
        MeetingOrblyView {
            appState: document.appState
            meetingId: document.meetingId
        }
    }
    // qmllint enable unqualified
}
