#pragma once
// The start of a run, after the state and the window exist: hands the state to both delegates
// at once, so that a quit and every notification action are carried out during the start-up
// model step (a first run's downloads may take the better part of an hour), makes the
// notification delegate the center's when there is one, and starts that step.
//
//   startApplication(appState, appDelegate, NotificationDelegate::shared(), &notifications,
//                    [window] { window->show(); });
//
// Main thread only. The state, both delegates and the center must outlive the run.
#include <functional>

namespace corvinta {

class AppDelegate;
class AppState;
class NotificationCenter;
class NotificationDelegate;

// center: the notifications' center, whether or not a notification service answers yet (one
// that starts later reaches the delegate too); none: no action reaches the delegate. bringToFront: shows the
// main window, for a body click and the actions that open the application. Returns at once; the model step
// goes on in the event loop.
void startApplication(AppState& state, AppDelegate& appDelegate, NotificationDelegate& notificationDelegate,
                      NotificationCenter* center, std::function<void()> bringToFront);

} // namespace corvinta
