#pragma once
// Where the floating recording panel goes when it changes size (singleton PanelGeometry): its
// top-left corner stays, except that it moves up as far as it must for the panel to stay inside
// the available area of its own screen (the one it is on, not the whole desktop: monitors may be
// side by side or stacked, of different heights), and never above that area's top.
//
//   const r = PanelGeometry.resizedFrame(panel, Qt.size(236, 212))   // then animate to r
#include <QObject>
#include <QRect>
#include <QSize>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class PanelGeometry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The frame of `window` at the new size, kept inside its screen's available area; the
    // frame at its place when it has no screen.
    Q_INVOKABLE QRect resizedFrame(QWindow* window, QSize size) const;

    // The rule: `frame` given `size`, top-left kept, moved up into `area` (an empty area keeps
    // the top-left as it is).
    static QRect resized(const QRect& frame, const QSize& size, const QRect& area);
};

} // namespace corvinta
