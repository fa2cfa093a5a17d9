pragma ComponentBehavior: Bound
import QtQuick

// The reveal of a demonstration panel: once it is made, revealed(n) for n = 1 … count at
// firstMs, firstMs + stepMs, … — or, when delaysMs is given, at each of those times in turn.
// The jobs end with their panel.
//   RevealClock { count: 3; firstMs: 200; stepMs: 650; onRevealed: n => panel.visibleCount = n }
Timer {
    id: clock
    property int count: delaysMs.length
    property int firstMs: delaysMs.length > 0 ? delaysMs[0] : 0
    property int stepMs: 0
    property list<int> delaysMs
    property int shown: 0
    signal revealed(int shown)

    function gapAfter(index: int): int {
        return clock.delaysMs.length > index + 1 ? clock.delaysMs[index + 1] - clock.delaysMs[index] : clock.stepMs
    }

    interval: firstMs
    running: count > 0
    onTriggered: {
        shown += 1
        revealed(shown)
        if (shown < count) {
            interval = gapAfter(shown - 1)
            start()
        }
    }
}
