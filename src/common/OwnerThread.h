#pragma once
// A report callback that may be called from any thread and applies each report on the thread
// of the object it reports to, holding that object only weakly:
//
//   HubClient::ProgressCallback progress =
//       onOwnerThread(this, [](Service& service, double fraction) { service.setProgress(fraction); });
//
// Called on the owner's thread the report is applied at once; called from another thread it is
// posted to the owner's thread (reports from one thread arrive in the order they were made)
// and dropped when the owner is gone by then. Make the callback on the owner's thread: it posts
// through a small context object that lives there for as long as any copy of the callback.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <memory>
#include <utility>

namespace corvinta {

template <typename Owner, typename Apply> auto onOwnerThread(Owner* owner, Apply apply)
{
    // Deleted on its own thread, whichever thread drops the last copy of the callback.
    std::shared_ptr<QObject> context(new QObject, [](QObject* object) { object->deleteLater(); });
    return [self = QPointer<Owner>(owner), context = std::move(context),
            apply = std::move(apply)](auto... report) {
        if (QThread::currentThread() == context->thread()) {
            if (self)
                apply(*self, report...);
            return;
        }
        QMetaObject::invokeMethod(
            context.get(),
            [self, apply, report...] {
                if (self)
                    apply(*self, report...);
            },
            Qt::QueuedConnection);
    };
}

} // namespace corvinta
