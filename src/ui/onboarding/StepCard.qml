pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The frame both cards of the first-run flow share: a column, items centred 28 apart, inset
// 44, on the onboarding card.
//   StepCard { width: 440; OnboardingAvatar {} … }
Item {
    id: card
    default property alias content: column.data
    implicitHeight: column.implicitHeight + 88
    height: implicitHeight

    OnboardingCard { anchors.fill: parent }
    ColumnLayout {
        id: column
        x: 44
        y: 44
        width: card.width - 88
        spacing: 28
    }
}
