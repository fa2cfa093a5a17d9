import QtQuick
import QtQuick.Shapes

// A rounded rectangle drawn as a path: a fill (colour or gradient) and an optional stroke,
// solid or dashed (dashPattern in stroke widths).
//   RoundedRectShape { radius: 8; fillGradient: LinearGradient { … } }
Shape {
    id: shape
    property real radius: 8
    property color fillColor: "transparent"
    property ShapeGradient fillGradient: null
    property color strokeColor: "transparent"
    property real strokeWidth: 0
    property list<real> dashPattern

    readonly property real inset: strokeWidth / 2
    readonly property real r: Math.max(0, Math.min(radius, width / 2 - inset, height / 2 - inset))
    antialiasing: true

    ShapePath {
        // The renderer skips a fill whose colour is clear, gradient or not.
        fillColor: shape.fillGradient !== null ? "white" : shape.fillColor
        fillGradient: shape.fillGradient
        strokeColor: shape.strokeWidth > 0 ? shape.strokeColor : "transparent"
        strokeWidth: shape.strokeWidth
        strokeStyle: shape.dashPattern.length > 0 ? ShapePath.DashLine : ShapePath.SolidLine
        dashPattern: shape.dashPattern.length > 0 ? shape.dashPattern : [4, 2]
        startX: shape.inset + shape.r
        startY: shape.inset
        PathLine { x: shape.width - shape.inset - shape.r; y: shape.inset }
        PathArc { x: shape.width - shape.inset; y: shape.inset + shape.r; radiusX: shape.r; radiusY: shape.r }
        PathLine { x: shape.width - shape.inset; y: shape.height - shape.inset - shape.r }
        PathArc { x: shape.width - shape.inset - shape.r; y: shape.height - shape.inset; radiusX: shape.r; radiusY: shape.r }
        PathLine { x: shape.inset + shape.r; y: shape.height - shape.inset }
        PathArc { x: shape.inset; y: shape.height - shape.inset - shape.r; radiusX: shape.r; radiusY: shape.r }
        PathLine { x: shape.inset; y: shape.inset + shape.r }
        PathArc { x: shape.inset + shape.r; y: shape.inset; radiusX: shape.r; radiusY: shape.r }
    }
}
