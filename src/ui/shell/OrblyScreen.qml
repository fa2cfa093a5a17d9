import QtQuick
import Corvinta.Assistant
import Corvinta.State

// The screen of the orbly mode: the assistant screen.
OrblyView {
    id: screen
}
