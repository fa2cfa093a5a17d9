import QtQuick

// The small assistant badge at the head of the per-meeting chat's answers.
OrblyAvatar {
    diameter: 22
    symbolSize: 8
    shadowOffsetY: 1
}
