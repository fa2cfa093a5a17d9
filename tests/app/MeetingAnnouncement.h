#pragma once
// A meeting announced by the shipped application, as a user's call makes it announce one: a
// call window in front of the application, named as a meeting once it is in front.
//
//   FakeNotificationServer::Notification announcement;
//   ASSERT_TRUE(announceMeeting(app, x11, notifications, &announcement));
//   notifications.invokeAction(announcement.id, u"RECORD_NOW"_qs);
#include "ApplicationRun.h"
#include "FakeNotificationServer.h"
#include "X11TestSession.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace corvinta::test {

// The application's announcement of a meeting once the test's service has it: a failure when
// every try was held back, when the application ended, or when the announcement came without
// its "Record Now" button. `announced` gets it.
inline ::testing::AssertionResult announceMeeting(ApplicationRun& app, X11TestSession& x11,
                                                  const FakeNotificationServer& notifications,
                                                  FakeNotificationServer::Notification* announced = nullptr)
{
    const auto announcement = [&]() -> std::optional<FakeNotificationServer::Notification> {
        for (const FakeNotificationServer::Notification& n : notifications.notifications())
            if (n.summary == QStringLiteral("Do you want to record this meeting?"))
                return n;
        return std::nullopt;
    };
    const auto found = [&](const FakeNotificationServer::Notification& n) -> ::testing::AssertionResult {
        if (announced)
            *announced = n;
        if (!n.actions.contains(QStringLiteral("RECORD_NOW")))
            return ::testing::AssertionFailure()
                   << "the announcement has no \"Record Now\": " << n.actions.join(u',').toStdString() << "\n"
                   << app.shown();
        return ::testing::AssertionSuccess();
    };
    const auto heldBack = [&] {
        const QStringList& all = app.lines();
        return std::count_if(all.cbegin(), all.cend(), [](const QString& line) {
            return line.startsWith(
                QStringLiteral("[App] Notification held back, the application is in front: "
                               "corvinta.meeting-detected"));
        });
    };
    const xcb_window_t call = x11.createWindow({.title = QStringLiteral("Zoom"),
                                                .instanceName = QStringLiteral("zoom"),
                                                .className = QStringLiteral("zoom")});
    if (!x11.waitForClient(call))
        return ::testing::AssertionFailure() << "the call window was not listed";
    // A notification due while the application is in front is held back. Should the
    // application still count as in front when the notification is due (the window manager's
    // focus and the application's own view of it are not in step), the call window is brought
    // forward again and gets the title of another meeting, which is announced anew.
    for (int attempt = 1; attempt <= 10; ++attempt) {
        x11.activate(call);
        if (!x11.waitForActive(call))
            return ::testing::AssertionFailure() << "the call window did not come to the front";
        const auto before = heldBack();
        x11.setTitle(call, attempt == 1 ? QStringLiteral("Zoom Meeting")
                                        : QStringLiteral("Zoom Meeting ") + QString::number(attempt));
        const auto waited =
            app.waitFor([&] { return announcement() || heldBack() > before; }, "it announced the meeting");
        if (!waited)
            return waited;
        if (const auto n = announcement())
            return found(*n);
    }
    return ::testing::AssertionFailure() << "every announcement was held back:\n" << app.shown();
}

} // namespace corvinta::test
