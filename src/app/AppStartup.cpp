#include "AppStartup.h"

#include "AppDelegates.h"
#include "AppState.h"

#include <QPointer>
#include <qcorotask.h>

namespace corvinta {

namespace {

QCoro::Task<> initializeModels(QPointer<AppState> state)
{
    if (state)
        co_await state->initializeModels();
}

} // namespace

void startApplication(AppState& state, AppDelegate& appDelegate, NotificationDelegate& notificationDelegate,
                      NotificationCenter* center, std::function<void()> bringToFront)
{
    // Before the model step, not after it: a quit during a first download still saves a running
    // recording, and "Record Now" on a detected meeting starts one.
    appDelegate.setAppState(&state);
    notificationDelegate.setAppState(&state);
    if (center) {
        notificationDelegate.setBringToFront(std::move(bringToFront));
        notificationDelegate.attach(*center);
    }
    initializeModels(QPointer<AppState>(&state));
}

} // namespace corvinta
