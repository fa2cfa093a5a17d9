// The screen picker on a Wayland desktop: the kinds of source the portal offers, no thumbnails,
// a note that the desktop's own chooser picks, and a portal filter as the answer.
#include "AppStateTestSupport.h"
#include "NotificationCenter.h"
#include "PortalScreenCast.h"
#include "ScreenPickerModel.h"
#include "SettingsStore.h"
#include "TestPortalSession.h"
#include "X11WindowSource.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;
using corvinta::test::waitUntil;

namespace {

// Wires a real portal client, application state and picker model to a test portal session on its
// own bus. Members are destroyed in reverse order of declaration: the model tester goes before the
// picker, the picker before the state, and the session last, after everything that talks to it.
class ScreenPickerPortalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a working session nothing below can be built. A fatal failure in SetUp also
        // keeps the test body from running.
        ASSERT_TRUE(m_session.ok()) << m_session.error().toStdString();
        m_settings = std::make_unique<SettingsStore>(m_dir.path() + QStringLiteral("/settings.ini"));
        m_portal = std::make_unique<PortalScreenCast>(*m_settings, m_session.clientBus());
        AppState::Environment env =
            test::testEnvironment(m_settings.get(), m_dir.path() + QStringLiteral("/Corvinta"),
                                  m_dir.path() + QStringLiteral("/Documents"), &m_windows, &m_notifications);
        // The portal has to be in the environment before the state is constructed from it; the
        // environment holds plain pointers, while the fixture keeps the ownership.
        env.screenCast = m_portal.get();
        m_state = std::make_unique<AppState>(env);
        m_picker.setAppState(m_state.get());
    }
    QString title(int row) const
    {
        return m_picker.data(m_picker.index(row), ScreenPickerModel::TitleRole).toString();
    }
    QString subtitle(int row) const
    {
        return m_picker.data(m_picker.index(row), ScreenPickerModel::SubtitleRole).toString();
    }
    // Loading finishes asynchronously, so this waits up to 30 seconds and returns false if the
    // model is still loading then. Rows and the chooser note are read only after it succeeds.
    bool load()
    {
        m_picker.restart();
        return waitUntil([&] { return !m_picker.isLoading(); }, 30000);
    }

    corvinta::test::TestPortalSession m_session;
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<PortalScreenCast> m_portal;
    X11WindowSource m_windows;
    NotificationCenter m_notifications;
    std::unique_ptr<AppState> m_state;
    ScreenPickerModel m_picker;
    // Watches the picker for the whole test and checks that its rows and change signals stay
    // consistent while it reloads.
    QAbstractItemModelTester m_tester{&m_picker};
};

// Row 0 records no screen; rows 1 and 2 stand for the two kinds of source, not for particular
// screens or windows.
TEST_F(ScreenPickerPortalTest, OffersWhatThePortalCapturesAndHandsOverToItsChooser)
{
    ASSERT_TRUE(load());
    ASSERT_EQ(m_picker.count(), 3);
    EXPECT_EQ(title(0), QStringLiteral("Audio Only"));
    EXPECT_EQ(title(1), QStringLiteral("Full Screen"));
    EXPECT_EQ(subtitle(1), QStringLiteral("Entire display"));
    EXPECT_EQ(title(2), QStringLiteral("Window"));
    EXPECT_EQ(m_picker.chooserNote(), QStringLiteral("Your desktop asks which screen or window to share once "
                                                     "you press \u201cCapture & Record\u201d."));

    // Only the desktop's chooser sees the screens: no thumbnail is taken.
    m_picker.loadThumbnail(1);
    // Both capture rows are asked for a thumbnail, and the two counters then show that neither a
    // capture nor a portal stream came of it.
    m_picker.loadThumbnail(2);
    EXPECT_EQ(m_picker.thumbnailCaptures(), 0);
    EXPECT_EQ(m_session.liveStreams(), 0);

    // Pairs each row with the source its filter must name, so a filter that ignored the selection
    // would fail on one of the two rounds.
    for (const auto& [row, source] :
         {std::pair{1, PortalSource::Monitor}, std::pair{2, PortalSource::Window}}) {
        m_picker.select(row);
        EXPECT_EQ(m_picker.primaryText(), QStringLiteral("Capture & Record"));
        const std::optional<CaptureFilter> filter = m_picker.makeFilter();
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->kind, CaptureFilter::Kind::Portal);
        EXPECT_EQ(filter->portalSource, source);
        // The filter carries only the kind of source; no stream has been opened at this point.
        EXPECT_FALSE(filter->portalStream);
    }
    // Choosing asks nobody yet: the recording hands the filter to the portal.
    EXPECT_EQ(m_session.chooserCalls(), 0);
}

TEST_F(ScreenPickerPortalTest, SaysWhenTheDesktopRestoresTheLastChoice)
{
    // A first share has to be completed before the picker loads, because the note is expected to
    // differ once there is a choice to restore. Closing the stream ends the capture but not the
    // memory of that choice.
    PortalScreenCast::Opened opened = test::await(m_portal->open(PortalSource::Monitor));
    ASSERT_TRUE(opened.stream) << opened.error.toStdString();
    opened.stream->close();
    ASSERT_TRUE(load());
    EXPECT_EQ(m_picker.chooserNote(),
              QStringLiteral("Your desktop shares what you chose last time, without asking again."));
}

} // namespace
