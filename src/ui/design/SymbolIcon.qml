import QtQuick

// A named symbol drawn as a glyph, so icons follow the text colour and size. Names are the
// symbol names the screens use ("calendar", "gearshape", …); an unknown name draws "•".
//   SymbolIcon { name: "sparkles"; pointSize: 14; color: Theme.orange }
Text {
    id: icon
    property string name
    property real pointSize: 14

    readonly property var glyphs: ({
        "sun.max": "☼", "sun.max.fill": "☀", "calendar": "▦", "magnifyingglass": "⌕",
        "sparkles": "✦", "gearshape": "⚙", "bubble.left.and.bubble.right": "✉",
        "chevron.right": "›", "chevron.left": "‹", "exclamationmark.shield.fill": "⛨",
        "checkmark.circle.fill": "✔", "xmark.circle.fill": "✖", "arrow.down.circle": "⇩",
        "waveform": "∿", "mic.fill": "●", "record.circle": "◉", "stop.fill": "■",
        "pause.fill": "❚❚", "play.fill": "▶", "camera": "◎", "doc.text": "☰", "trash": "⌫",
        "xmark": "✕", "plus": "+", "eye": "◉", "arrow.clockwise": "↻", "cpu": "▣",
        "exclamationmark.triangle.fill": "⚠", "text.alignleft": "☰", "arrow.down.circle.fill": "⬇",
        "square": "☐", "checkmark.square.fill": "☑",
        "bell.badge.fill": "🔔︎", "person.crop.circle": "☺", "person.fill": "☻", "list.bullet": "☰",
        "arrow.counterclockwise": "↺", "internaldrive": "⛁", "tray": "☐", "ant": "✱",
        "lightbulb": "☀", "bubble.left": "✉", "heart": "♥", "star": "☆", "star.fill": "★",
        "paperplane.fill": "➤", "chevron.down": "⌄",
        "circle.dotted": "◌",
        "checkmark": "✓", "circle": "○", "exclamationmark.circle.fill": "❗︎", "hand.rays": "☝",
        "bell.fill": "🔔︎", "cpu.fill": "▣", "lock.fill": "🔒︎", "speaker.wave.2.fill": "🔊︎",
        "chart.bar.xaxis": "📊︎", "eye.fill": "◉", "doc.richtext": "▤", "doc.plaintext": "≣",
        "arrow.right": "→",
        "sparkle.magnifyingglass": "✧", "note.text": "✎", "pencil": "✎", "mic": "◍",
        "arrow.up.circle.fill": "⬆",
        "speaker.wave.3": "🔈︎", "speaker.wave.3.fill": "🔊︎", "mic.circle": "◍", "chevron.up.chevron.down": "⇕",
        "video.circle.fill": "▶", "plus.circle.fill": "⊕", "arrow.down.doc": "⇩", "display": "▭",
        "rectangle.dashed.badge.record": "⬚", "macwindow": "▢", "camera.fill": "◉", "chevron.up": "⌃",
        "arrow.up": "↑",
        "list.bullet.clipboard": "☷", "pencil.and.scribble": "✍", "photo.stack": "▤", "play.square.stack": "❏",
        "square.and.arrow.up": "⇪", "clock": "◷", "minus": "−", "doc.on.doc": "❐", "wand.and.stars": "✧",
        "photo.on.rectangle.angled": "▨", "play.circle.fill": "▶", "pause.circle.fill": "⏸︎",
        "text.quote": "❝",
        "clock.arrow.circlepath": "↺", "sidebar.left": "◧", "square.and.pencil": "✎",
        "ellipsis": "…", "arrow.up.right": "↗", "checklist": "☑",
        "envelope": "✉", "questionmark.circle": "?", "text.justify.left": "☰"
    })
    text: glyphs[name] !== undefined ? glyphs[name] : "•"
    textFormat: Text.PlainText
    font.pointSize: pointSize
}
