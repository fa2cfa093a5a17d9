import QtQuick
import Corvinta.Recording

// The screen picker as other screens open it (the feed's and the calendar's "Record"): made
// afresh each time its sheet opens, it answers by the recording screen's own rule: the chosen
// display or window is the new recording's screen filter, or joins a recording begun while
// the picker was open. `answered` tells the presenter to close the sheet.
//   Loader { sourceComponent: Component { ScreenPickerPrompt { appState: state } } }
ScreenPickerView {
    id: prompt
    signal answered()

    RecordingViewModel {
        id: recording
        appState: prompt.appState
    }
    Component.onCompleted: show()
    onPicked: (picker, skip) => {
        recording.answerPicker(picker, skip)
        prompt.answered()
    }
}
