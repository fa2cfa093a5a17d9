#include "NotificationCenter.h"

#include "FakeNotificationServer.h"
#include "PrivateSessionBus.h"
#include "TestSupport.h"
#include "X11TestSession.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace corvinta;

using corvinta::test::waitUntil;

namespace {

class NotificationCenterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_bus = &PrivateSessionBus::shared(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_bus->ok());
        startServer();
        m_center = std::make_unique<NotificationCenter>(QDBusConnection::sessionBus());
        m_center->setCategories({{QStringLiteral("MEETING"),
                                  {{QStringLiteral("RECORD_NOW"), QStringLiteral("Record Now"), true},
                                   {QStringLiteral("DISMISS_MIC"), QStringLiteral("Dismiss"), false}}}});
    }
    void startServer(QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body-markup")})
    {
        m_server.reset();
        m_server = std::make_unique<FakeNotificationServer>(s_bus->address(), capabilities);
        ASSERT_TRUE(m_server->ok());
    }
    static NotificationRequest request(const QString& identifier, int delayMs = 20)
    {
        NotificationRequest r;
        r.identifier = identifier;
        r.title = QStringLiteral("Do you want to record this meeting?");
        r.body = QStringLiteral("Zoom is open, tap to start recording.");
        r.categoryIdentifier = QStringLiteral("MEETING");
        r.delayMs = delayMs;
        return r;
    }
    bool waitForShown(int count)
    {
        return waitUntil([&] { return m_server->notifications().size() >= count; });
    }
    // Shows a notification of its own, due `delayMs` from now, and returns the service's id for
    // it once the service has it (0 when it never arrives). Timers fire in the order they are
    // due and the calls reach the service in the order they are made, so a notification due
    // before it that was still going to be shown has arrived by then.
    uint showMarker(int delayMs)
    {
        NotificationRequest marker = request(QStringLiteral("corvinta.test-marker"), delayMs);
        marker.title = QStringLiteral("Marker");
        m_center->add(marker);
        uint id = 0;
        waitUntil([&] {
            for (const auto& n : m_server->notifications())
                if (n.summary == marker.title)
                    id = n.id;
            return id != 0;
        });
        return id;
    }
    // Closes the marker again, so the service shows only what the test made.
    void closeMarker(uint id)
    {
        ASSERT_TRUE(waitUntil([&] {
            return m_center->deliveredIdentifiers().contains(QStringLiteral("corvinta.test-marker"));
        }));
        m_center->removeDelivered({QStringLiteral("corvinta.test-marker")});
        ASSERT_TRUE(waitUntil([&] { return m_server->closed().contains(id); }));
    }

    static PrivateSessionBus* s_bus;
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<NotificationCenter> m_center;
};
PrivateSessionBus* NotificationCenterTest::s_bus = nullptr;

TEST_F(NotificationCenterTest, ShowsAfterItsDelayWithTheCategoryActions)
{
    QString result = QStringLiteral("not called");
    m_center->add(request(QStringLiteral("corvinta.meeting-detected"), 150),
                  [&](const QString& error) { result = error; });
    EXPECT_EQ(m_center->pendingIdentifiers(), QStringList{QStringLiteral("corvinta.meeting-detected")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_server->notifications().isEmpty()); // still waiting for its delay

    ASSERT_TRUE(waitForShown(1));
    ASSERT_TRUE(waitUntil([&] { return result.isEmpty(); }));
    const auto shown = m_server->notifications().first();
    EXPECT_EQ(shown.applicationName, QStringLiteral("Corvinta"));
    EXPECT_EQ(shown.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("corvinta"));
    EXPECT_EQ(shown.summary, QStringLiteral("Do you want to record this meeting?"));
    EXPECT_EQ(shown.body, QStringLiteral("Zoom is open, tap to start recording."));
    EXPECT_EQ(shown.actions, (QStringList{QStringLiteral("default"), QString(), QStringLiteral("RECORD_NOW"),
                                          QStringLiteral("Record Now"), QStringLiteral("DISMISS_MIC"),
                                          QStringLiteral("Dismiss")}));
    EXPECT_TRUE(m_center->pendingIdentifiers().isEmpty());
    EXPECT_EQ(m_center->deliveredIdentifiers(), QStringList{QStringLiteral("corvinta.meeting-detected")});

    // Without a category only the body click is offered.
    NotificationRequest plain = request(QStringLiteral("corvinta.silence"), 0);
    plain.categoryIdentifier.clear();
    m_center->add(plain);
    ASSERT_TRUE(waitForShown(2));
    EXPECT_EQ(m_server->notifications().last().actions, (QStringList{QStringLiteral("default"), QString()}));
}

struct BodyCase
{
    const char* name;
    bool serverReadsMarkup;
    QString body;
    QString sent;
};

class NotificationBodyTest : public NotificationCenterTest, public ::testing::WithParamInterface<BodyCase>
{
};

TEST_P(NotificationBodyTest, BodiesArePlainText)
{
    const BodyCase& c = GetParam();
    startServer(c.serverReadsMarkup ? QStringList{QStringLiteral("body-markup")} : QStringList{});
    m_center = std::make_unique<NotificationCenter>(QDBusConnection::sessionBus());
    NotificationRequest r = request(QStringLiteral("corvinta.notes-ready-1"), 0);
    r.body = c.body;
    m_center->add(r);
    ASSERT_TRUE(waitForShown(1));
    EXPECT_EQ(m_server->notifications().first().body, c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Markup, NotificationBodyTest,
    ::testing::Values(
        BodyCase{
            "escaped", true, QStringLiteral("<b>Q3</b> plan & <a href=\"x\">budget</a>"),
            QStringLiteral("&lt;b&gt;Q3&lt;/b&gt; plan &amp; &lt;a href=&quot;x&quot;&gt;budget&lt;/a&gt;")},
        BodyCase{"plainServer", false, QStringLiteral("<b>Q3</b> & more"),
                 QStringLiteral("<b>Q3</b> & more")},
        BodyCase{"noMarkup", true, QStringLiteral("Weekly sync"), QStringLiteral("Weekly sync")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotificationCenterTest, SameIdentifierReplacesPendingAndShownNotifications)
{
    NotificationRequest first = request(QStringLiteral("corvinta.silence"), 100);
    first.body = QStringLiteral("first");
    NotificationRequest second = first;
    second.body = QStringLiteral("second");
    m_center->add(first);
    m_center->add(second); // replaces the pending one
    // A notification due after the replaced one shows, on its arrival, that the replaced one
    // never went out.
    const uint marker = showMarker(200);
    ASSERT_NE(marker, 0u);
    ASSERT_EQ(m_server->notifications().size(), 2);
    EXPECT_EQ(m_server->notifications().first().body, QStringLiteral("second"));
    ASSERT_TRUE(waitUntil([&] { return m_center->deliveredIdentifiers().contains(first.identifier); }));
    closeMarker(marker);

    NotificationRequest third = second;
    third.body = QStringLiteral("third");
    third.delayMs = 0;
    m_center->add(third); // replaces the shown one
    ASSERT_TRUE(waitForShown(3));
    EXPECT_EQ(m_server->notifications().last().body, QStringLiteral("third"));
    EXPECT_EQ(m_server->notifications().last().replacesId, m_server->notifications().first().id);
    EXPECT_EQ(m_server->open().size(), 1);
}

TEST_F(NotificationCenterTest, RemovalWithdrawsPendingAndClosesShownNotifications)
{
    m_center->add(request(QStringLiteral("corvinta.meeting-ended"), 100));
    m_center->removePending({QStringLiteral("corvinta.meeting-ended")});
    EXPECT_TRUE(m_center->pendingIdentifiers().isEmpty());
    const uint marker = showMarker(200);
    ASSERT_NE(marker, 0u);
    EXPECT_EQ(m_server->notifications().size(), 1); // the marker alone
    closeMarker(marker);

    // Removed right after the service got it, whether or not its answer has arrived yet.
    m_center->add(request(QStringLiteral("corvinta.meeting-ended"), 0));
    ASSERT_TRUE(waitForShown(2));
    m_center->removeDelivered({QStringLiteral("corvinta.meeting-ended")});
    const uint id = m_server->notifications().last().id;
    ASSERT_TRUE(waitUntil([&] { return m_server->closed().contains(id); }));
    EXPECT_TRUE(m_server->open().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return m_center->deliveredIdentifiers().isEmpty(); }));

    // A notification closed by the user is forgotten, so removing it closes nothing else.
    m_center->add(request(QStringLiteral("corvinta.meeting-ended"), 0));
    ASSERT_TRUE(waitForShown(3));
    ASSERT_TRUE(waitUntil([&] { return !m_center->deliveredIdentifiers().isEmpty(); }));
    const uint second = m_server->notifications().last().id;
    m_server->CloseNotification(second);
    EXPECT_TRUE(waitUntil([&] { return m_center->deliveredIdentifiers().isEmpty(); }));
}

TEST_F(NotificationCenterTest, ChosenActionsComeBackWithOurIdentifier)
{
    QSignalSpy actions(m_center.get(), &NotificationCenter::actionInvoked);
    QSignalSpy activation(m_center.get(), &NotificationCenter::activationRequested);
    m_center->add(request(QStringLiteral("corvinta.meeting-detected"), 0));
    ASSERT_TRUE(waitForShown(1));
    ASSERT_TRUE(waitUntil([&] { return !m_center->deliveredIdentifiers().isEmpty(); }));
    const uint id = m_server->notifications().first().id;

    m_server->invokeAction(id + 100, QStringLiteral("RECORD_NOW")); // someone else's notification
    m_server->invokeAction(id, QStringLiteral("RECORD_NOW"));
    ASSERT_TRUE(waitUntil([&] { return actions.count() == 1; }));
    EXPECT_EQ(actions.first().at(0).toString(), QStringLiteral("corvinta.meeting-detected"));
    EXPECT_EQ(actions.first().at(1).toString(), QStringLiteral("RECORD_NOW"));
    EXPECT_EQ(activation.count(), 1);

    m_center->add(request(QStringLiteral("corvinta.meeting-detected"), 0));
    ASSERT_TRUE(waitForShown(2));
    ASSERT_TRUE(waitUntil([&] { return !m_center->deliveredIdentifiers().isEmpty(); }));
    m_server->invokeAction(m_server->notifications().last().id, QStringLiteral("DISMISS_MIC"));
    ASSERT_TRUE(waitUntil([&] { return actions.count() == 2; }));
    EXPECT_EQ(actions.last().at(1).toString(), QStringLiteral("DISMISS_MIC"));
    EXPECT_EQ(activation.count(), 1); // dismissing does not bring the application forward
}

// The service may act on a notification before its answer to Notify reaches us (the user was
// quick, or the answer is handed over after signals the service sent later). Here it chooses
// "Record Now" inside Notify, so the action and the close reach the bus ahead of the answer that
// names the id: the action comes back once, the close clears the notification, and another
// client's action sent in the same moment is never reported, then or once its id is ours.
TEST_F(NotificationCenterTest, SignalsAheadOfTheAnswerAreCarriedOutOnce)
{
    constexpr uint kOtherClients = 9000;
    QSignalSpy actions(m_center.get(), &NotificationCenter::actionInvoked);
    QSignalSpy activation(m_center.get(), &NotificationCenter::activationRequested);
    m_server->setDuringNotify([&](const FakeNotificationServer::Notification& n) {
        if (n.id >= kOtherClients)
            return;
        m_server->invokeAction(kOtherClients, QStringLiteral("RECORD_NOW"));
        m_server->invokeAction(n.id, QStringLiteral("RECORD_NOW"));
    });
    int completed = 0;
    const auto complete = [&](const QString& error) {
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        ++completed;
    };
    m_center->add(request(QStringLiteral("corvinta.meeting-detected"), 0), complete);
    ASSERT_TRUE(waitUntil([&] { return completed == 1; }));
    ASSERT_TRUE(waitUntil([&] { return actions.count() == 1; })) << "the action was lost";
    EXPECT_EQ(actions.first().at(0).toString(), QStringLiteral("corvinta.meeting-detected"));
    EXPECT_EQ(actions.first().at(1).toString(), QStringLiteral("RECORD_NOW"));
    EXPECT_EQ(activation.count(), 1);
    EXPECT_TRUE(m_center->deliveredIdentifiers().isEmpty()) << "the close was not carried out";

    // The next notification gets the id the other client's action named.
    m_server->setDuringNotify({});
    m_server->setNextId(kOtherClients);
    m_center->add(request(QStringLiteral("corvinta.meeting-ended"), 0), complete);
    ASSERT_TRUE(waitUntil([&] { return completed == 2; }));
    EXPECT_EQ(m_server->notifications().last().id, kOtherClients);
    EXPECT_EQ(m_center->deliveredIdentifiers(), QStringList{QStringLiteral("corvinta.meeting-ended")});
    // A notification after it has come and gone: every earlier signal has been handled.
    closeMarker(showMarker(0));
    EXPECT_EQ(actions.count(), 1) << "another client's action was reported";
    EXPECT_EQ(m_center->deliveredIdentifiers(), QStringList{QStringLiteral("corvinta.meeting-ended")});
}

TEST_F(NotificationCenterTest, MissingServiceIsReportedToTheCompletion)
{
    m_server->unregister();
    QString result = QStringLiteral("not called");
    m_center->add(request(QStringLiteral("corvinta.meeting-detected"), 0),
                  [&](const QString& e) { result = e; });
    ASSERT_TRUE(waitUntil([&] { return result != QStringLiteral("not called"); }));
    EXPECT_FALSE(result.isEmpty());
    EXPECT_TRUE(m_center->deliveredIdentifiers().isEmpty());
}

TEST_F(NotificationCenterTest, RequestsFromWorkerThreadsAreCarriedOut)
{
    std::thread worker([&] { m_center->add(request(QStringLiteral("corvinta.notes-ready-2"), 0)); });
    worker.join();
    EXPECT_TRUE(waitForShown(1));
}

} // namespace

namespace {

// The same round trip with a real notification service: dunst on a private X server.
TEST(NotificationCenterWithDunst, ShowsAndClosesNotifications)
{
    PrivateSessionBus& bus = PrivateSessionBus::shared();
    ASSERT_TRUE(bus.ok());
    X11TestSession x11(false);
    ASSERT_TRUE(x11.ok()) << x11.error().toStdString();
    QProcess dunst;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x11.displayName()));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    dunst.setProcessEnvironment(environment);
    dunst.setProgram(QStringLiteral("dunst"));
    dunst.setStandardOutputFile(QProcess::nullDevice());
    dunst.setStandardErrorFile(QProcess::nullDevice());
    dunst.start();
    ASSERT_TRUE(dunst.waitForStarted(5000));
    const auto registered = [] {
        return QDBusConnection::sessionBus()
            .interface()
            ->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))
            .value();
    };
    ASSERT_TRUE(waitUntil(registered, 10000));

    NotificationCenter center(QDBusConnection::sessionBus());
    center.setCategories({{QStringLiteral("MEETING_ENDED"),
                           {{QStringLiteral("STOP_RECORDING"), QStringLiteral("Stop Recording"), true}}}});
    NotificationRequest request;
    request.identifier = QStringLiteral("corvinta.meeting-ended");
    request.title = QStringLiteral("Has your meeting ended?");
    request.body = QStringLiteral("<i>Zoom</i> appears to have closed. Would you like to stop recording?");
    request.categoryIdentifier = QStringLiteral("MEETING_ENDED");
    request.delayMs = 0;
    QString result = QStringLiteral("not called");
    center.add(request, [&](const QString& error) { result = error; });
    ASSERT_TRUE(waitUntil([&] { return result != QStringLiteral("not called"); }, 10000));
    EXPECT_TRUE(result.isEmpty()) << result.toStdString();
    EXPECT_EQ(center.deliveredIdentifiers(), QStringList{QStringLiteral("corvinta.meeting-ended")});
    // What dunst shows or holds back, as its own control tool counts it.
    const auto shown = [&] {
        QProcess control;
        control.setProcessEnvironment(environment);
        control.start(QStringLiteral("dunstctl"), {QStringLiteral("count"), QStringLiteral("displayed")});
        control.waitForFinished(5000);
        return control.readAllStandardOutput().trimmed().toInt();
    };
    EXPECT_TRUE(waitUntil([&] { return shown() == 1; }));

    center.removeDelivered({QStringLiteral("corvinta.meeting-ended")});
    EXPECT_TRUE(center.deliveredIdentifiers().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return shown() == 0; }));

    dunst.terminate();
    if (!dunst.waitForFinished(3000))
        dunst.kill();
    dunst.waitForFinished(1000);
}

} // namespace
