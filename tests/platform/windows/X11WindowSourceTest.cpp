/*
 * Checks the X11 window list against a private X server: what is read for each window, which
 * changes are announced, and how access is lost. Most tests share one server, create windows
 * through the fixture and compare the source's listing with the ids they got back. Changes travel
 * from the test's connection through the server to the source's own, so a test first waits for the
 * server side where it can, and then polls the source or a signal spy. The last test ends its
 * server and therefore starts a separate one.
 */
#include "X11WindowSource.h"

#include "TestSupport.h"
#include "X11TestSession.h"

#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

// The server lives for the whole suite, while windows live for one test. m_windows holds the ids
// still to be destroyed in TearDown(), so that no test finds windows of the one before it.
class X11WindowSourceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_x11 = new X11TestSession(); }
    static void TearDownTestSuite()
    {
        delete s_x11;
        s_x11 = nullptr;
    }
    void SetUp() override
    {
        if (!s_x11->ok())
            FAIL() << s_x11->error().toStdString();
    }
    void TearDown() override
    {
        for (xcb_window_t window : m_windows)
            s_x11->destroyWindow(window);
    }
    // Tests create windows through this instead of the session, so that TearDown() knows them. It
    // does not wait for the window to be listed; callers do that with waitForClient() or a signal.
    xcb_window_t make(const TestWindow& wanted)
    {
        const xcb_window_t window = s_x11->createWindow(wanted);
        m_windows.append(window);
        return window;
    }
    // Looks up by id, since several windows may share a title or class, and returns a copy that
    // outlives the list.
    static std::optional<WindowInfo> find(const QList<WindowInfo>& windows, WindowId id)
    {
        auto it =
            std::find_if(windows.begin(), windows.end(), [id](const WindowInfo& w) { return w.id == id; });
        if (it == windows.end())
            return std::nullopt;
        return *it;
    }

    static X11TestSession* s_x11;
    QList<xcb_window_t> m_windows;
};
X11TestSession* X11WindowSourceTest::s_x11 = nullptr;

TEST_F(X11WindowSourceTest, ReadsTitlesClassesProcessesAndTypesInClientListOrder)
{
    // Characters beyond ASCII and Latin-1 show whether the title is decoded as UTF-8 from end to
    // end.
    const QString meetTitle = QStringLiteral("Meet \u2013 abc-defg-hij – Ünïcode");
    const xcb_window_t browser = make({.title = meetTitle,
                                       .instanceName = QStringLiteral("google-chrome"),
                                       .className = QStringLiteral("Google-chrome"),
                                       .pid = 1111,
                                       .type = QStringLiteral("NORMAL")});
    // This window has no pid and no type. It should come out with pid 0 and type Unknown and still
    // count as a standard window, so a sparse client isn't dropped.
    const xcb_window_t legacy = make({.title = QStringLiteral("Legacy title"),
                                      .instanceName = QStringLiteral("zoom"),
                                      .className = QStringLiteral("zoom"),
                                      .pid = 0,
                                      .legacyTitleOnly = true});
    const xcb_window_t dock = make({.title = QStringLiteral("panel"),
                                    .instanceName = QStringLiteral("panel"),
                                    .className = QStringLiteral("Panel"),
                                    .type = QStringLiteral("DOCK")});
    // All three are listed by the window manager before the source is created, so its first
    // listing must be complete and is read once.
    ASSERT_TRUE(s_x11->waitForClient(browser));
    ASSERT_TRUE(s_x11->waitForClient(legacy));
    ASSERT_TRUE(s_x11->waitForClient(dock));

    X11WindowSource source(s_x11->displayName());
    ASSERT_TRUE(source.accessGranted());
    const QList<WindowInfo> windows = source.clientWindows();

    const auto b = find(windows, browser);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->title, meetTitle);
    EXPECT_EQ(b->instanceName, QStringLiteral("google-chrome"));
    EXPECT_EQ(b->className, QStringLiteral("Google-chrome"));
    EXPECT_EQ(b->pid, 1111);
    EXPECT_EQ(b->type, WindowInfo::Type::Normal);
    EXPECT_TRUE(b->isStandardWindow());

    const auto l = find(windows, legacy);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->title, QStringLiteral("Legacy title")); // WM_NAME when _NET_WM_NAME is missing
    EXPECT_EQ(l->pid, 0);
    EXPECT_EQ(l->type, WindowInfo::Type::Unknown);
    EXPECT_TRUE(l->isStandardWindow());

    const auto d = find(windows, dock);
    ASSERT_TRUE(d);
    // A type that is known but not normal becomes Other, and that, unlike Unknown, rules the
    // window out as a standard one.
    EXPECT_EQ(d->type, WindowInfo::Type::Other);
    EXPECT_FALSE(d->isStandardWindow());

    // Oldest first, as the window manager lists them.
    const auto indexOf = [&](WindowId id) {
        return std::find_if(windows.begin(), windows.end(),
                            [id](const WindowInfo& w) { return w.id == id; }) -
               windows.begin();
    };
    EXPECT_LT(indexOf(browser), indexOf(legacy));
    EXPECT_LT(indexOf(legacy), indexOf(dock));
}

TEST_F(X11WindowSourceTest, ReportsNewClientsTitleChangesAndActivation)
{
    X11WindowSource source(s_x11->displayName());
    ASSERT_TRUE(source.accessGranted());
    QSignalSpy added(&source, &WindowSource::clientAdded);
    QSignalSpy activated(&source, &WindowSource::activeWindowChanged);

    const xcb_window_t first = make({.title = QStringLiteral("first"), .className = QStringLiteral("Slack")});
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return added.count() >= 1; }));
    EXPECT_EQ(added.last().at(0).value<WindowId>(), first);

    const xcb_window_t second =
        make({.title = QStringLiteral("second"), .className = QStringLiteral("Slack")});
    // Looks through all announcements instead of the last one, so the check holds whatever else is
    // announced in between.
    ASSERT_TRUE(corvinta::test::waitUntil([&] {
        return std::any_of(added.begin(), added.end(),
                           [&](const QList<QVariant>& a) { return a.at(0).value<WindowId>() == second; });
    }));

    // A title change shows in the next listing.
    s_x11->setTitle(first, QStringLiteral("Huddle with the team"));
    // setTitle() is not followed by a wait on the server side, so the listing is read again until
    // the new title appears.
    EXPECT_TRUE(corvinta::test::waitUntil([&] {
        const auto w = find(source.clientWindows(), first);
        return w && w->title == QStringLiteral("Huddle with the team");
    }));

    // Waits until the most recent activation signal names the window. The emptiness check comes
    // first because last() needs at least one entry.
    const auto reported = [&](WindowId window) {
        return corvinta::test::waitUntil(
            [&] { return !activated.isEmpty() && activated.last().at(0).value<WindowId>() == window; });
    };
    s_x11->activate(second);
    // Waiting for the server first separates two failures: a window manager that never activated
    // the window, and a source that did not report it.
    ASSERT_TRUE(s_x11->waitForActive(second));
    ASSERT_TRUE(reported(second));
    // Cleared so that the count below covers the second activation alone: one change of the active
    // window must give exactly one signal.
    activated.clear();
    s_x11->activate(first);
    ASSERT_TRUE(s_x11->waitForActive(first));
    ASSERT_TRUE(reported(first));
    EXPECT_EQ(activated.count(), 1);

    // A closed window leaves the list and is reported again when it comes back as new.
    s_x11->destroyWindow(second);
    // The window is already destroyed, so its id is taken off the list; otherwise TearDown() would
    // destroy it a second time.
    m_windows.removeAll(second);
    ASSERT_TRUE(s_x11->waitForClient(second, false));
    EXPECT_TRUE(corvinta::test::waitUntil([&] { return !find(source.clientWindows(), second); }));
}

TEST_F(X11WindowSourceTest, WindowsOfOtherServersAreNotReadable)
{
    // No server is expected at this display number. Construction must still succeed and leave a
    // source that has no access and lists nothing.
    X11WindowSource source(QByteArray(":65000"));
    EXPECT_FALSE(source.accessGranted());
    EXPECT_TRUE(source.clientWindows().isEmpty());
}

TEST(X11WindowSourceServer, AccessEndsWithTheServer)
{
    // A display number of its own: a server started by another test once this one has ended
    // would otherwise take its number, and the source would rightly connect to it.
    auto x11 = std::make_unique<X11TestSession>(false, QSize(1920, 1080), true);
    ASSERT_TRUE(x11->ok()) << x11->error().toStdString();
    X11WindowSource source(x11->displayName());
    ASSERT_TRUE(source.accessGranted());
    x11.reset();
    // The source learns of the server's end through its own connection, which may take a moment,
    // so access is polled. Once it is gone, the list must be empty as well.
    EXPECT_TRUE(corvinta::test::waitUntil([&] { return !source.accessGranted(); }));
    EXPECT_TRUE(source.clientWindows().isEmpty());
}

} // namespace
