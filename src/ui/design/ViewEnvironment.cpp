/*
 * Resolves inherited view values on demand and announces their changes. A read climbs from the
 * attached object to the nearest ancestor with an environment, which answers with its own value or
 * climbs further. Nothing inherited is cached, so a change only has to signal the environments
 * below, and their bindings then read again.
 */
#include "ViewEnvironment.h"

#include <QQuickItem>
#include <QtQml/qqml.h>

namespace corvinta {

namespace {

// The visual parent wins over the QObject parent, which serves non-items and items without a
// parent item.
QObject* parentOf(QObject* object)
{
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        if (item->parentItem())
            return item->parentItem();
    }
    return object->parent();
}

ViewEnvironment* existingEnvironment(QObject* object)
{
    // Passing false looks the environment up without creating one, so walking the tree adds none.
    return qobject_cast<ViewEnvironment*>(qmlAttachedPropertiesObject<ViewEnvironment>(object, false));
}

// Every item below `object`, stopping at items whose environment has its own value.
template <typename Visit> void forEachInheritor(QObject* object, const Visit& visit)
{
    // The children are listed before any visit, because a visit emits signals whose handlers may
    // change the tree. Items come from childItems() alone, matching the visual parent that
    // parentOf() prefers.
    const QList<QObject*> children = [&] {
        QList<QObject*> list;
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            for (QQuickItem* child : item->childItems())
                list << child;
        }
        for (QObject* child : object->children()) {
            if (!qobject_cast<QQuickItem*>(child) && !qobject_cast<ViewEnvironment*>(child))
                list << child;
        }
        return list;
    }();
    for (QObject* child : children) {
        if (ViewEnvironment* env = existingEnvironment(child)) {
            if (!visit(env))
                continue;
        }
        forEachInheritor(child, visit);
    }
}

} // namespace

ViewEnvironment::ViewEnvironment(QObject* attachee) : QObject(attachee), m_attachee(attachee)
{
    if (auto* item = qobject_cast<QQuickItem*>(attachee)) {
        // A new parent can mean new ancestors, so values not set here are announced again, here
        // and below.
        connect(item, &QQuickItem::parentChanged, this, [this] {
            if (!m_contentFontSize)
                Q_EMIT contentFontSizeChanged();
            if (!m_dismissTarget)
                Q_EMIT dismissTargetChanged();
            notifyInherited();
        });
    }
}

ViewEnvironment* ViewEnvironment::qmlAttachedProperties(QObject* object)
{
    return new ViewEnvironment(object);
}

ViewEnvironment* ViewEnvironment::ancestorEnvironment() const
{
    for (QObject* up = parentOf(m_attachee); up; up = parentOf(up)) {
        if (ViewEnvironment* env = existingEnvironment(up))
            return env;
    }
    return nullptr;
}

qreal ViewEnvironment::contentFontSize() const
{
    if (m_contentFontSize)
        return *m_contentFontSize;
    const ViewEnvironment* up = ancestorEnvironment();
    return up ? up->contentFontSize() : defaultContentFontSize;
}

void ViewEnvironment::setContentFontSize(qreal points)
{
    if (m_contentFontSize == points)
        return;
    const qreal before = contentFontSize();
    m_contentFontSize = points;
    // The value is stored even when it equals the inherited one: setting 13.5 under the default
    // 13.5 emits nothing, yet later changes above no longer apply here.
    if (before != points) {
        Q_EMIT contentFontSizeChanged();
        notifyInherited();
    }
}

void ViewEnvironment::resetContentFontSize()
{
    if (!m_contentFontSize)
        return;
    const qreal before = *m_contentFontSize;
    m_contentFontSize.reset();
    // With the own value gone, this reads the inherited one, so a reset that changes nothing
    // visible stays silent.
    if (contentFontSize() != before) {
        Q_EMIT contentFontSizeChanged();
        notifyInherited();
    }
}

QObject* ViewEnvironment::dismissTarget() const
{
    // The QPointer turns null when the target is destroyed, and the lookup then falls back to the
    // ancestors.
    if (m_dismissTarget)
        return m_dismissTarget;
    const ViewEnvironment* up = ancestorEnvironment();
    return up ? up->dismissTarget() : nullptr;
}

void ViewEnvironment::setDismissTarget(QObject* target)
{
    if (m_dismissTarget == target)
        return;
    m_dismissTarget = target;
    Q_EMIT dismissTargetChanged();
    notifyInherited();
}

bool ViewEnvironment::dismiss()
{
    QObject* target = dismissTarget();
    // close() is found by name at run time, so a target without such a method also gives false.
    return target && QMetaObject::invokeMethod(target, "close");
}

void ViewEnvironment::notifyInherited()
{
    // Descendants that read the inherited value hear of the change; those with a value of
    // their own keep it and shield their subtree.
    forEachInheritor(m_attachee, [](ViewEnvironment* env) {
        // Each value is tested separately: an item that sets only its font size still hears about
        // the dismiss target.
        if (!env->m_contentFontSize)
            Q_EMIT env->contentFontSizeChanged();
        if (!env->m_dismissTarget)
            Q_EMIT env->dismissTargetChanged();
        return true;
    });
}

} // namespace corvinta
