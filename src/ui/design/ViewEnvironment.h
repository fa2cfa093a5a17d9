#pragma once
// Values a view hands down to everything inside it, read by any item below through the
// attached type ViewEnvironment:
//   - contentFontSize: the base size of document text in points (13.5 unless a subtree sets it);
//   - dismiss(): closes the nearest enclosing sheet (a ModalSheet sets itself as the target).
//
//   Item { ViewEnvironment.contentFontSize: 16
//          Text { font.pointSize: ViewEnvironment.contentFontSize } }     // 16
//   Button { onClicked: ViewEnvironment.dismiss() }
//
// An item without a value of its own takes its nearest ancestor's (parent items, or parent
// objects for non-items). A change reaches every item below that has no value of its own, and
// an item that moves to another parent reads its new ancestors. Main thread only.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace corvinta {

class ViewEnvironment : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ViewEnvironment is an attached type.")
    QML_ATTACHED(corvinta::ViewEnvironment)
    Q_PROPERTY(qreal contentFontSize READ contentFontSize WRITE setContentFontSize RESET resetContentFontSize
                   NOTIFY contentFontSizeChanged)
    Q_PROPERTY(QObject* dismissTarget READ dismissTarget WRITE setDismissTarget NOTIFY dismissTargetChanged)
public:
    static constexpr qreal defaultContentFontSize = 13.5;

    explicit ViewEnvironment(QObject* attachee);
    static ViewEnvironment* qmlAttachedProperties(QObject* object);

    qreal contentFontSize() const;
    void setContentFontSize(qreal points);
    void resetContentFontSize();

    // The object whose close() dismiss() calls: set here, or the nearest ancestor's.
    QObject* dismissTarget() const;
    void setDismissTarget(QObject* target);

    // Calls close() on the dismiss target; false when there is none.
    Q_INVOKABLE bool dismiss();

Q_SIGNALS:
    void contentFontSizeChanged();
    void dismissTargetChanged();

private:
    ViewEnvironment* ancestorEnvironment() const;
    void notifyInherited();

    QObject* m_attachee;
    std::optional<qreal> m_contentFontSize;
    QPointer<QObject> m_dismissTarget;
};

} // namespace corvinta
