// The Wayland window list against real compositors: a private headless sway, which lists its
// toplevels through wlr-foreign-toplevel-management, and a private headless weston, which
// lists none (as GNOME and KDE Plasma), with windows of small clients of the tests' own.
#include "WaylandToplevelSource.h"

#include "MergedWindowSource.h"
#include "TestSupport.h"
#include "WaylandTestSession.h"
#include "X11TestSession.h"
#include "X11WindowSource.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>

using namespace corvinta;
using corvinta::test::waitUntil;

namespace {

// Limits for a machine far busier than its cores, never margins a test waits out.
constexpr int kLimitMs = 30000;

// Matches the whole title exactly and returns a copy of the first hit, so the result stays valid
// after a temporary list passed in is gone. No match gives nullopt.
std::optional<WindowInfo> find(const QList<WindowInfo>& windows, const QString& title)
{
    for (const WindowInfo& window : windows) {
        if (window.title == title)
            return window;
    }
    return std::nullopt;
}

// One sway serves all tests of this fixture, while each test opens its own windows and sources.
// Windows end with the test's scope, through the destructor of WaylandTestWindow.
class WaylandSwayTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_sway = new WaylandTestSession(WaylandTestSession::Compositor::Sway); }
    static void TearDownTestSuite()
    {
        delete s_sway;
        s_sway = nullptr;
    }
    void SetUp() override
    {
        // The session's constructor only stores its error, so the failure is raised here. A fatal
        // failure in SetUp() keeps the test body from running against a compositor that isn't
        // there.
        if (!s_sway->ok())
            FAIL() << s_sway->error().toStdString();
    }
    static QByteArray socket() { return s_sway->socketPath(); }

    static WaylandTestSession* s_sway;
};
WaylandTestSession* WaylandSwayTest::s_sway = nullptr;

TEST_F(WaylandSwayTest, ListsEachWindowsTitleAndAppIdOldestFirst)
{
    WaylandToplevelSource source(socket());
    ASSERT_TRUE(source.accessGranted());
    EXPECT_TRUE(source.titlesVisible());
    EXPECT_TRUE(source.connected());

    WaylandTestWindow zoom(socket(), QStringLiteral("Zoom Meeting"), QStringLiteral("zoom"));
    // The first window is mapped before the second client starts. Two clients started together
    // could map in either order, and the checks by index below would then depend on chance.
    ASSERT_TRUE(zoom.waitMapped());
    WaylandTestWindow browser(socket(), QStringLiteral("Daily – Meet – abc-defg-hij"),
                              QStringLiteral("firefox"));
    ASSERT_TRUE(browser.waitMapped());

    // The list is read once, without polling: the compositor has both windows by now, so this one
    // call has to return them.
    const QList<WindowInfo> windows = source.clientWindows();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0].title, QStringLiteral("Zoom Meeting"));
    // Wayland has one app id where X11 has a class and an instance name, so the same value is
    // expected in both fields.
    EXPECT_EQ(windows[0].className, QStringLiteral("zoom"));
    EXPECT_EQ(windows[0].instanceName, QStringLiteral("zoom"));
    EXPECT_EQ(windows[1].title, QStringLiteral("Daily – Meet – abc-defg-hij"));
    EXPECT_EQ(windows[1].className, QStringLiteral("firefox"));
    for (const WindowInfo& window : windows) {
        // The source reports no process for its windows; 0 stands for an unknown pid.
        EXPECT_EQ(window.pid, 0);
        EXPECT_TRUE(window.isStandardWindow());
        // Never the id of an X11 window, whose ids leave the top bits clear.
        EXPECT_NE(window.id & 0x80000000u, 0u);
    }
    EXPECT_NE(windows[0].id, windows[1].id);
}

TEST_F(WaylandSwayTest, AnnouncesWindowsOpenedAfterItConnectedAndTheActiveOne)
{
    WaylandTestWindow before(socket(), QStringLiteral("Before"), QStringLiteral("before.app"));
    ASSERT_TRUE(before.waitMapped());
    WaylandToplevelSource source(socket());
    ASSERT_TRUE(source.accessGranted());
    // The spies are attached after the source has connected, with one window already open. That
    // window belongs in the listing but must not be announced as new.
    QSignalSpy added(&source, &WindowSource::clientAdded);
    QSignalSpy activated(&source, &WindowSource::activeWindowChanged);

    WaylandTestWindow after(socket(), QStringLiteral("After"), QStringLiteral("after.app"));
    ASSERT_TRUE(after.waitMapped());
    ASSERT_TRUE(waitUntil([&] { return !added.isEmpty(); }, kLimitMs));
    const auto listed = find(source.clientWindows(), QStringLiteral("After"));
    ASSERT_TRUE(listed);
    // Events reach the source in order: the window open before it connected would have come first.
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0][0].value<WindowId>(), listed->id);
    // sway gives a new window the focus.
    ASSERT_TRUE(waitUntil([&] { return !activated.isEmpty(); }, kLimitMs));
    // Only the last report counts, as the focus may have been reported for another window before
    // it.
    EXPECT_EQ(activated.last()[0].value<WindowId>(), listed->id);
}

TEST_F(WaylandSwayTest, FollowsTitleChangesAndClosedWindows)
{
    // The source connects before the window exists, so it learns of the window, its new title and
    // its end while already running.
    WaylandToplevelSource source(socket());
    WaylandTestWindow window(socket(), QStringLiteral("Slack"), QStringLiteral("Slack"));
    ASSERT_TRUE(window.waitMapped());
    const auto first = find(source.clientWindows(), QStringLiteral("Slack"));
    ASSERT_TRUE(first);

    ASSERT_TRUE(window.setTitle(QStringLiteral("Huddle with Design – Slack")));
    // setTitle() returns once the compositor has the title, so a single read must already show it.
    const QList<WindowInfo> renamed = source.clientWindows();
    const auto second = find(renamed, QStringLiteral("Huddle with Design – Slack"));
    ASSERT_TRUE(second);
    // The id has to survive a title change, or the same window would look like a new one to
    // whoever keeps ids. The old title must be gone too, not listed beside the new one.
    EXPECT_EQ(second->id, first->id);
    EXPECT_FALSE(find(renamed, QStringLiteral("Slack")));

    window.close();
    // This one is polled: close() waits for the client to end, but the compositor drops the window
    // only when it notices the closed connection.
    EXPECT_TRUE(waitUntil([&] { return source.clientWindows().isEmpty(); }, kLimitMs));
    // An empty list is not a loss of access, in contrast to a compositor that has ended.
    EXPECT_TRUE(source.accessGranted());
}

TEST_F(WaylandSwayTest, MergesWithTheWindowsOfAnXServer)
{
    X11TestSession x11;
    ASSERT_TRUE(x11.ok()) << x11.error().toStdString();
    X11WindowSource x11Windows(x11.displayName());
    WaylandToplevelSource waylandWindows(socket());
    // The merge is given the X11 source first, and the checks below expect its windows at the
    // front of the list. It holds pointers to both sources, which are declared before it and so
    // outlive it.
    MergedWindowSource merged({&x11Windows, &waylandWindows});
    QSignalSpy added(&merged, &WindowSource::clientAdded);
    EXPECT_TRUE(merged.accessGranted());
    EXPECT_TRUE(merged.titlesVisible());

    const xcb_window_t teams = x11.createWindow({.title = QStringLiteral("Weekly | Microsoft Teams"),
                                                 .instanceName = QStringLiteral("teams-for-linux"),
                                                 .className = QStringLiteral("teams-for-linux")});
    ASSERT_TRUE(x11.waitForClient(teams));
    WaylandTestWindow zoom(socket(), QStringLiteral("Zoom Meeting"), QStringLiteral("zoom"));
    ASSERT_TRUE(zoom.waitMapped());

    const QList<WindowInfo> windows = merged.clientWindows();
    ASSERT_EQ(windows.size(), 2);
    // The merged list passes ids through unchanged: this one is the raw id the X server gave the
    // window.
    EXPECT_EQ(windows[0].id, teams);
    EXPECT_EQ(windows[0].className, QStringLiteral("teams-for-linux"));
    EXPECT_EQ(windows[1].title, QStringLiteral("Zoom Meeting"));
    // Both sources' new windows are passed on.
    ASSERT_TRUE(waitUntil([&] { return added.size() >= 2; }, kLimitMs));
    // The two announcements come over separate connections, so their order is left open and only
    // the presence of both ids is checked.
    QList<WindowId> ids;
    for (const auto& arguments : added)
        ids << arguments[0].value<WindowId>();
    EXPECT_TRUE(ids.contains(teams));
    EXPECT_TRUE(ids.contains(windows[1].id));
}

TEST_F(WaylandSwayTest, CompositorThatEndsTakesItsWindowsAlong)
{
    // This test ends its compositor halfway, so it needs one of its own; ending the shared one
    // would fail the tests that follow.
    auto own = std::make_unique<WaylandTestSession>(WaylandTestSession::Compositor::Sway);
    ASSERT_TRUE(own->ok()) << own->error().toStdString();
    WaylandToplevelSource source(own->socketPath());
    WaylandTestWindow window(own->socketPath(), QStringLiteral("Zoom Meeting"), QStringLiteral("zoom"));
    ASSERT_TRUE(window.waitMapped());
    ASSERT_EQ(source.clientWindows().size(), 1);

    // The session's destructor waits for the compositor process to finish, so the connection is
    // normally closed when this returns.
    own.reset();
    // Read once without polling, so the listing call itself has to notice the lost connection and
    // drop the window it reported before. Access is checked after it.
    EXPECT_TRUE(source.clientWindows().isEmpty());
    EXPECT_FALSE(source.accessGranted());
    // A Wayland session whose compositor does not answer shows no titles.
    EXPECT_FALSE(source.titlesVisible());
}

TEST(WaylandWestonTest, CompositorWithoutTheListGrantsNoAccessAndHidesTitles)
{
    WaylandTestSession weston(WaylandTestSession::Compositor::Weston);
    ASSERT_TRUE(weston.ok()) << weston.error().toStdString();
    WaylandTestWindow zoom(weston.socketPath(), QStringLiteral("Zoom Meeting"), QStringLiteral("zoom"));
    ASSERT_TRUE(zoom.waitMapped());

    WaylandToplevelSource source(weston.socketPath());
    // The connection works although the list is missing, so connected() and accessGranted() must
    // differ here. That is what sets this case apart from a compositor that is gone.
    EXPECT_TRUE(source.connected());
    EXPECT_FALSE(source.accessGranted());
    EXPECT_FALSE(source.titlesVisible());
    EXPECT_TRUE(source.clientWindows().isEmpty());

    // The X11 windows of such a desktop (its XWayland) are still listed, but titles are not
    // all visible.
    X11TestSession x11;
    ASSERT_TRUE(x11.ok()) << x11.error().toStdString();
    X11WindowSource x11Windows(x11.displayName());
    MergedWindowSource merged({&x11Windows, &source});
    const xcb_window_t chrome = x11.createWindow({.title = QStringLiteral("Standup - Zoom"),
                                                  .instanceName = QStringLiteral("google-chrome"),
                                                  .className = QStringLiteral("Google-chrome")});
    ASSERT_TRUE(x11.waitForClient(chrome));
    // One source with access is enough for the merged one to have it, while a single source that
    // hides titles makes the merged answer false.
    EXPECT_TRUE(merged.accessGranted());
    EXPECT_FALSE(merged.titlesVisible());
    const QList<WindowInfo> windows = merged.clientWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0].id, chrome);
}

TEST(WaylandNoSessionTest, WithoutAWaylandSessionNothingIsHidden)
{
    // The variable is taken away only while the source is constructed and put back right after, so
    // tests that run later in this process still see it. An unset or empty value is left unset.
    const QByteArray saved = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    WaylandToplevelSource source;
    if (!saved.isEmpty())
        qputenv("WAYLAND_DISPLAY", saved);
    EXPECT_FALSE(source.connected());
    EXPECT_FALSE(source.accessGranted());
    // The opposite of the weston case: without a Wayland session there are no Wayland windows
    // whose titles could be missing, so the source must not report hidden ones.
    EXPECT_TRUE(source.titlesVisible());
    EXPECT_TRUE(source.clientWindows().isEmpty());
}

} // namespace
