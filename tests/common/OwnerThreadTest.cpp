// Reports made on any thread reach their owner on its own thread, in order, and never after the
// owner is gone.
#include "OwnerThread.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

class Owner : public QObject
{
public:
    QList<int> values;
    QList<QThread*> threads;
};

using Report = std::function<void(int)>;

Report reportTo(Owner* owner, std::atomic<int>* applied = nullptr)
{
    return corvinta::onOwnerThread(owner, [applied](Owner& o, int value) {
        o.values << value;
        o.threads << QThread::currentThread();
        if (applied)
            ++*applied;
    });
}

} // namespace

TEST(OwnerThread, ReportsFromAnotherThreadArriveInOrderOnTheOwnersThread)
{
    Owner owner;
    const Report report = reportTo(&owner);
    report(-1); // on the owner's thread: applied at once
    ASSERT_EQ(owner.values, QList<int>{-1});

    constexpr int kReports = 500;
    std::thread worker([report] {
        for (int i = 0; i < kReports; ++i)
            report(i);
    });
    worker.join();
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return owner.values.size() == kReports + 1; }))
        << owner.values.size();
    for (int i = 0; i < kReports; ++i)
        EXPECT_EQ(owner.values[i + 1], i);
    for (QThread* thread : owner.threads)
        EXPECT_EQ(thread, QThread::currentThread());
}

TEST(OwnerThread, ReportsPostedBeforeTheOwnerWentAreDropped)
{
    std::atomic<int> applied = 0;
    auto owner = std::make_unique<Owner>();
    Report report = reportTo(owner.get(), &applied);
    std::thread worker([report] {
        for (int i = 0; i < 100; ++i)
            report(i);
    });
    worker.join();
    owner.reset(); // before the event loop delivers any of them
    // The last copy of the callback goes on another thread, after the owner.
    std::thread last([report = std::move(report)]() mutable {
        report(7);
        report = nullptr;
    });
    last.join();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(applied.load(), 0);
}
