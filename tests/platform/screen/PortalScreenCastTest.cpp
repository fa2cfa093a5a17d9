// Screen casting through the real desktop portal, PipeWire and WirePlumber: the chooser, the
// restore token, the PipeWire frames and the end of a stream, with the desktop's side played by
// the tests' own back end; and what the headless sway session's wlroots portal does.
#include "PortalScreenCast.h"

#include "PortalTest.h"
#include "ScreenCastTestSession.h"
#include "SettingsStore.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

using namespace corvinta;
using corvinta::test::await;
using corvinta::test::showsColour;
using corvinta::test::waitUntil;

namespace {

// Limits for a loaded machine, not margins: the session answers in milliseconds.
constexpr int kFrameLimitMs = 30000;

class PortalScreenCastTest : public corvinta::test::PortalTest
{
protected:
    void SetUp() override
    {
        PortalTest::SetUp();
        if (HasFatalFailure())
            return;
    }

    PortalScreenCast::Opened open(PortalSource source = PortalSource::Monitor)
    {
        return await(m_portal->open(source));
    }
    QString token() const { return m_settings->value(PortalScreenCast::restoreTokenKey).toString(); }

    // Waits until the stream shows `colour` all over.
    static bool waitForColour(const PortalStream& stream, const QColor& colour)
    {
        return waitUntil(
            [&] {
                const std::optional<QImage> frame = stream.frames()->latestFrame();
                return frame && showsColour(*frame, colour);
            },
            kFrameLimitMs);
    }
};

TEST_F(PortalScreenCastTest, OffersTheMonitorsOfTheSession)
{
    EXPECT_TRUE(await(m_portal->isAvailable()));
    EXPECT_TRUE(await(m_portal->availableSourceTypes()) & quint32(PortalSource::Monitor));
}

TEST_F(PortalScreenCastTest, FirstStartAsksTheChooserAndItsTokenSkipsItTheNextTime)
{
    m_session.paint(QColor(0x20, 0xa0, 0x40));
    EXPECT_EQ(m_portal->access(), PortalScreenCast::Access::NotDetermined);
    QSignalSpy accessChanges(m_portal.get(), &PortalScreenCast::accessChanged);
    const int asked = m_session.chooserCalls();

    const PortalScreenCast::Opened first = open();
    ASSERT_TRUE(first.stream) << first.error.toStdString();
    EXPECT_EQ(m_session.chooserCalls(), asked + 1);
    EXPECT_EQ(m_portal->access(), PortalScreenCast::Access::Granted);
    EXPECT_EQ(accessChanges.count(), 1);
    const QString firstToken = token();
    EXPECT_FALSE(firstToken.isEmpty());
    // The pictures of the output arrive, whole.
    ASSERT_TRUE(waitForColour(*first.stream, QColor(0x20, 0xa0, 0x40)));
    const std::optional<QImage> thumbnail = first.stream->capture(QSize(64, 36));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(64, 36));
    first.stream->close();
    EXPECT_TRUE(first.stream->hasEnded());
    EXPECT_FALSE(first.stream->capture(QSize(64, 36)));

    // The kept token restores the choice: no chooser, and a fresh token for the next time.
    const PortalScreenCast::Opened second = open();
    ASSERT_TRUE(second.stream) << second.error.toStdString();
    EXPECT_EQ(m_session.chooserCalls(), asked + 1);
    EXPECT_EQ(m_session.restoredStarts(), 1);
    EXPECT_EQ(m_portal->access(), PortalScreenCast::Access::Granted);
    EXPECT_FALSE(token().isEmpty());
    ASSERT_TRUE(waitForColour(*second.stream, QColor(0x20, 0xa0, 0x40)));
    second.stream->close();

    // A new application state reads the token from the settings.
    PortalScreenCast later(*m_settings, m_session.clientBus());
    EXPECT_EQ(later.access(), PortalScreenCast::Access::Granted);
    const PortalScreenCast::Opened third = await(later.open(PortalSource::Monitor));
    ASSERT_TRUE(third.stream) << third.error.toStdString();
    EXPECT_EQ(m_session.chooserCalls(), asked + 1);
    third.stream->close();
}

TEST_F(PortalScreenCastTest, CancelledChooserIsDeniedUntilTheNextChoice)
{
    m_session.setChooserAccepts(false);
    const int asked = m_session.chooserCalls();
    const PortalScreenCast::Opened cancelled = open();
    EXPECT_FALSE(cancelled.stream);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(m_session.chooserCalls(), asked + 1);
    EXPECT_EQ(m_portal->access(), PortalScreenCast::Access::Denied);
    EXPECT_TRUE(token().isEmpty());

    m_session.setChooserAccepts(true);
    const PortalScreenCast::Opened granted = open();
    ASSERT_TRUE(granted.stream) << granted.error.toStdString();
    EXPECT_EQ(m_portal->access(), PortalScreenCast::Access::Granted);
    granted.stream->close();
}

TEST_F(PortalScreenCastTest, TokenThatNoLongerRestoresIsReplacedOrDropped)
{
    // A token the portal does not know (revoked, or from another session) shows the chooser.
    m_settings->setValue(PortalScreenCast::restoreTokenKey,
                         QUuid::createUuid().toString(QUuid::WithoutBraces));
    m_settings->setValue(PortalScreenCast::restoreSourceKey, quint32(PortalSource::Monitor));
    EXPECT_EQ(m_portal->access(), PortalScreenCast::Access::Granted);
    m_session.setChooserAccepts(false);
    const int asked = m_session.chooserCalls();
    const PortalScreenCast::Opened cancelled = open();
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(m_session.chooserCalls(), asked + 1);
    EXPECT_TRUE(token().isEmpty());
    EXPECT_EQ(m_portal->access(), PortalScreenCast::Access::Denied);
}

TEST_F(PortalScreenCastTest, ForgettingTheGrantAsksAgain)
{
    const PortalScreenCast::Opened first = open();
    ASSERT_TRUE(first.stream) << first.error.toStdString();
    first.stream->close();
    QSignalSpy accessChanges(m_portal.get(), &PortalScreenCast::accessChanged);
    m_portal->forgetGrant();
    EXPECT_EQ(m_portal->access(), PortalScreenCast::Access::NotDetermined);
    EXPECT_EQ(accessChanges.count(), 1);
    EXPECT_TRUE(token().isEmpty());

    const int asked = m_session.chooserCalls();
    const PortalScreenCast::Opened again = open();
    ASSERT_TRUE(again.stream) << again.error.toStdString();
    EXPECT_EQ(m_session.chooserCalls(), asked + 1);
    again.stream->close();
}

TEST_F(PortalScreenCastTest, TwoStartsAtOnceTakeTurns)
{
    const PortalScreenCast::Opened first = open();
    ASSERT_TRUE(first.stream);
    first.stream->close();
    const int asked = m_session.chooserCalls();
    // Both use the kept token in turn: neither shows the chooser.
    QCoro::Task<PortalScreenCast::Opened> a = m_portal->open(PortalSource::Monitor);
    QCoro::Task<PortalScreenCast::Opened> b = m_portal->open(PortalSource::Monitor);
    const PortalScreenCast::Opened openedA = await(std::move(a));
    const PortalScreenCast::Opened openedB = await(std::move(b));
    ASSERT_TRUE(openedA.stream) << openedA.error.toStdString();
    ASSERT_TRUE(openedB.stream) << openedB.error.toStdString();
    EXPECT_EQ(m_session.chooserCalls(), asked);
    openedA.stream->close();
    openedB.stream->close();
}

TEST_F(PortalScreenCastTest, ClosingEndsTheDesktopsStream)
{
    const PortalScreenCast::Opened opened = open();
    ASSERT_TRUE(opened.stream) << opened.error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return opened.stream->frames()->frameCount() > 0; }, kFrameLimitMs));
    EXPECT_EQ(m_session.liveStreams(), 1);
    opened.stream->close();
    // The portal closes the desktop's session, and the desktop stops sending.
    ASSERT_TRUE(waitUntil([&] { return m_session.liveStreams() == 0; }, kFrameLimitMs));
}

TEST_F(PortalScreenCastTest, StreamEndsWhenTheDesktopStopsIt)
{
    const PortalScreenCast::Opened opened = open();
    ASSERT_TRUE(opened.stream) << opened.error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return opened.stream->frames()->frameCount() > 0; }, kFrameLimitMs));
    QSignalSpy ended(opened.stream->frames(), &PipeWireFrameStream::ended);

    m_session.stopStreams();
    ASSERT_TRUE(waitUntil([&] { return ended.count() > 0; }, kFrameLimitMs));
    EXPECT_TRUE(opened.stream->hasEnded());
    EXPECT_FALSE(opened.stream->capture(QSize(64, 36)));
    EXPECT_EQ(ended.count(), 1);
    opened.stream->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.count(), 1);
}

// The wlroots portal of the headless sway session (scripts/test-services). Without a GPU its
// screen copies offer no DMA-BUF format, and xdg-desktop-portal-wlr 0.7 then refuses every
// Start ("wlroots: unable to receive a valid format from wlr_screencopy"): its chooser is asked
// and no stream is granted. Nothing is kept and nothing is reported as denied. A session with a
// GPU casts: then the chooser's answer is a grant whose frames arrive as from any desktop.
class WlrPortalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_session.runs());
        ASSERT_TRUE(m_folder.isValid());
        m_settings = std::make_unique<SettingsStore>(m_folder.filePath(QStringLiteral("settings.ini")));
        m_portal = std::make_unique<PortalScreenCast>(*m_settings, m_session.bus());
    }

    corvinta::test::ScreenCastTestSession m_session;
    QTemporaryDir m_folder;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<PortalScreenCast> m_portal;
};

TEST_F(WlrPortalTest, OffersWholeOutputsOnly)
{
    EXPECT_EQ(await(m_portal->availableSourceTypes()), quint32(PortalSource::Monitor));
}

TEST_F(WlrPortalTest, StartCastsOrGrantsAndKeepsNothing)
{
    const int asked = m_session.chooserCalls();
    QSignalSpy accessChanges(m_portal.get(), &PortalScreenCast::accessChanged);
    const PortalScreenCast::Opened opened = await(m_portal->open(PortalSource::Monitor));
    EXPECT_FALSE(opened.cancelled);
    EXPECT_EQ(m_session.chooserCalls(), asked + 1);
    if (opened.stream) {
        EXPECT_TRUE(opened.error.isEmpty()) << opened.error.toStdString();
        EXPECT_EQ(m_portal->access(), PortalScreenCast::Access::Granted);
        EXPECT_GE(accessChanges.count(), 1);
        EXPECT_TRUE(waitUntil([&] { return opened.stream->frames()->frameCount() > 0; }, kFrameLimitMs));
        opened.stream->close();
    } else {
        EXPECT_FALSE(opened.error.isEmpty());
        EXPECT_EQ(m_portal->access(), PortalScreenCast::Access::NotDetermined);
        EXPECT_EQ(accessChanges.count(), 0);
        EXPECT_FALSE(m_portal->hasRestoreToken());
    }
}

} // namespace
