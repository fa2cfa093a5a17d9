// The settings screen's view models over a real application state on a temporary data folder.
#include "SettingsViewModel.h"

#include "LocalHttpServer.h"
#include "MeetingStorageModel.h"
#include "ModelManager.h"
#include "SettingsTestState.h"
#include "SilenceMonitor.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace corvinta;

using corvinta::test::LocalHttpServer;
using corvinta::test::SampleMeeting;
using corvinta::test::SettingsTestState;

namespace {

// The server comes first because its address goes into the fixture's settings; being destroyed
// last, it also outlives the application state. That state is made at the first call of state(),
// so meeting files that it should load have to be written before that call.
class SettingsScreenTest : public ::testing::Test
{
protected:
    LocalHttpServer m_server;
    SettingsTestState m_fixture{m_server.url()};
};

QStringList names(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* name : list)
        result << QString::fromUtf8(name);
    return result;
}

// Goes through the model's roles in row order, so a comparison checks both content and order as a
// view would see them.
QStringList titles(const MeetingStorageModel& model)
{
    QStringList list;
    for (int i = 0; i < model.rowCount(); ++i)
        list << model.data(model.index(i), MeetingStorageModel::TitleRole).toString();
    return list;
}

QString idOf(const MeetingStorageModel& model, const QString& title)
{
    for (int i = 0; i < model.rowCount(); ++i) {
        if (model.data(model.index(i), MeetingStorageModel::TitleRole).toString() == title)
            return model.data(model.index(i), MeetingStorageModel::MeetingIdRole).toString();
    }
    return {};
}

TEST_F(SettingsScreenTest, StateMakesTheUpdateAndFeedbackServicesFirstWithTheHostsFromTheSettings)
{
    AppState& state = m_fixture.state();
    ASSERT_NE(state.updateService(), nullptr);
    ASSERT_NE(state.feedbackService(), nullptr);
    // The first two services the state makes, before the model manager.
    const QObjectList children = state.children();
    // QObject lists children in the order they were added, so neighbouring positions prove the
    // order of creation.
    const qsizetype updates = children.indexOf(state.updateService());
    ASSERT_GE(updates, 0);
    EXPECT_EQ(children.indexOf(state.feedbackService()), updates + 1);
    EXPECT_EQ(children.indexOf(state.modelManager()), updates + 2);
    EXPECT_EQ(state.updateService()->state(), UpdateService::State::idle());
    EXPECT_FALSE(state.updateService()->lastCheckedAt().has_value());
    EXPECT_EQ(state.feedbackService()->sendState(), FeedbackService::Idle);
    EXPECT_EQ(state.updateService()->host(), m_server.url());
    EXPECT_EQ(state.feedbackService()->host(), m_server.url());
    EXPECT_EQ(state.property("updateService").value<UpdateService*>(), state.updateService());
    EXPECT_EQ(state.property("feedbackService").value<FeedbackService*>(), state.feedbackService());
}

// The menu shows the minutes the reminder waits for, not a stored value out of its range.
TEST_F(SettingsScreenTest, ThresholdShowsTheMinutesTheReminderUses)
{
    SettingsViewModel model;
    model.setAppState(&m_fixture.state());
    struct Row
    {
        int stored;
        int shown;
    };
    // Below 1 the wait is raised to 1 and above 1440 it is lowered to 1440, so -3 shows as 1 and
    // 99999 as 1440. Each value is written behind the model's back, which shows that the model
    // reads the settings afresh and keeps no copy.
    for (const Row& row :
         {Row{0, 1}, Row{-3, 1}, Row{1, 1}, Row{3, 3}, Row{4, 4}, Row{1440, 1440}, Row{99999, 1440}}) {
        m_fixture.settings().setValue(QStringLiteral("notif.silenceMinutes"), row.stored);
        EXPECT_EQ(model.silenceMinutes(), row.stored) << "the stored value is left as it is";
        EXPECT_EQ(model.effectiveSilenceMinutes(), row.shown) << row.stored;
        EXPECT_EQ(SilenceMonitor::effectiveMinutes(row.stored), row.shown) << "the reminder waits as long";
    }
}

TEST_F(SettingsScreenTest, FreshInstallationShowsTheDefaultsAndStoresChangesAtOnce)
{
    SettingsViewModel model;
    model.setAppState(&m_fixture.state());
    // Nothing has been stored for these keys yet, so the answers are the defaults registered by
    // the fixture.
    EXPECT_TRUE(model.notifyWhenNotesReady());
    EXPECT_TRUE(model.silenceDetectionEnabled());
    EXPECT_EQ(model.silenceMinutes(), 1);
    EXPECT_FALSE(model.onboardingTourCompleted());

    QSignalSpy changed(&model, &SettingsViewModel::settingsChanged);
    model.setSilenceMinutes(5);
    model.setSilenceDetectionEnabled(false);
    model.setNotifyWhenNotesReady(false);
    EXPECT_EQ(changed.count(), 3);
    // The readers of the settings see the stored values (a fresh store reads the same file).
    SettingsStore& settings = m_fixture.settings();
    EXPECT_EQ(settings.value(u"notif.silenceMinutes").toInt(), 5);
    EXPECT_FALSE(settings.value(u"notif.silenceEnabled").toBool());
    EXPECT_FALSE(settings.value(u"notif.notesReady").toBool());
    // Turning the reminder on again keeps the stored minutes.
    model.setSilenceDetectionEnabled(true);
    EXPECT_EQ(model.silenceMinutes(), 5);

    settings.setValue(QString::fromUtf16(SettingsKeys::onboardingCompleted), true);
    EXPECT_TRUE(model.onboardingTourCompleted());
    model.retakeTour();
    EXPECT_FALSE(settings.value(SettingsKeys::onboardingCompleted).toBool());
}

TEST_F(SettingsScreenTest, ProfileIsReadOnceWhenTheScreenOpens)
{
    struct Row
    {
        const char* file; // nullptr: no file
        QString name;
        QStringList useCases;
    };
    // The name and the use cases count only together: without useCases the name is dropped too,
    // while an empty list is accepted. A name of blanks is kept as it is, and a missing or
    // unreadable file gives empty values.
    const Row rows[] = {
        {nullptr, QString(), {}},
        {"{\"name\":\"Ana\",\"useCases\":[\"Standups\",\"Interviews\"]}",
         QStringLiteral("Ana"),
         {QStringLiteral("Standups"), QStringLiteral("Interviews")}},
        {"{\"name\":\"Ana\",\"useCases\":[]}", QStringLiteral("Ana"), {}},
        {"{\"name\":\"   \",\"useCases\":[]}", QStringLiteral("   "), {}},
        {"{\"name\":\"Ana\"}", QString(), {}},
        {"not json", QString(), {}},
    };
    for (const Row& row : rows) {
        QFile::remove(m_fixture.dataDirectory() + QStringLiteral("/user_profile.json"));
        if (row.file)
            m_fixture.writeProfile(row.file);
        // A new model for each row on the one shared state: each finds its own row's file, so the
        // reading belongs to the model and happens when the state is set.
        SettingsViewModel model;
        model.setAppState(&m_fixture.state());
        EXPECT_EQ(model.profileName(), row.name) << (row.file ? row.file : "no file");
        EXPECT_EQ(model.profileUseCases(), row.useCases) << (row.file ? row.file : "no file");
    }
    // The file still holds the last row's text, which is not JSON, so the name is empty; the valid
    // profile written after setAppState() does not change that.
    SettingsViewModel open;
    open.setAppState(&m_fixture.state());
    m_fixture.writeProfile("{\"name\":\"Later\",\"useCases\":[]}");
    EXPECT_EQ(open.profileName(), QString());
}

// Four meetings chosen so that age, length and audio size each give a different order. Retro has
// no audio file and Interview has one of a single byte.
class StorageModelTest : public SettingsScreenTest
{
protected:
    void SetUp() override
    {
        // The fields are title, days ago, seconds and audio bytes. All files are written before
        // state() is first called, since the state loads them when it is made.
        m_fixture.addMeeting({QStringLiteral("Standup"), 1, 600, 5000});
        m_fixture.addMeeting({QStringLiteral("Planning"), 2, 4000, 200});
        m_fixture.addMeeting({QStringLiteral("Retro"), 3, 600, -1});
        m_fixture.addMeeting({QStringLiteral("Interview"), 4, 60, 1});
        m_model.setAppState(&m_fixture.state());
    }

    MeetingStorageModel m_model;
    // Declared after the model it watches and attached while that is still empty, so it also
    // checks the signals of the first filling.
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(StorageModelTest, ListsEveryMeetingWithItsFigures)
{
    EXPECT_EQ(titles(m_model), names({"Standup", "Planning", "Retro", "Interview"}));
    EXPECT_EQ(m_model.meetingCount(), 4);
    // 600 + 4000 + 600 + 60 seconds are 5260, or 87 minutes and 40 seconds; the seconds are
    // dropped.
    EXPECT_EQ(m_model.totalDurationText(), QStringLiteral("1h 27m"));
    // 5000 + 200 + 1; the -1 of the meeting without audio adds nothing.
    EXPECT_EQ(m_model.totalStorageText(), MeetingStorage::byteCountText(5201));
    const QModelIndex retro = m_model.index(2);
    EXPECT_EQ(m_model.data(retro, MeetingStorageModel::AudioSizeRole).toLongLong(), 0);
    EXPECT_EQ(m_model.data(retro, MeetingStorageModel::SizeTextRole).toString(), QString());
    EXPECT_EQ(m_model.data(retro, MeetingStorageModel::DurationTextRole).toString(), QStringLiteral("10:00"));
    EXPECT_EQ(m_model.data(m_model.index(3), MeetingStorageModel::SizeTextRole).toString(),
              QStringLiteral("1 byte"));
}

// The list row shows abbreviated month, day and year, the preview also hour and minute, each in
// the order and with the words of the locale.
TEST(StorageDates, FollowTheLocale)
{
    struct Case
    {
        QLocale locale;
        const char16_t* row;
        const char16_t* preview;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), u"Dec 4, 2026", u"Dec 4, 2026, 9:05\u202fAM"},
        {QLocale(QLocale::German, QLocale::Germany), u"4. Dez. 2026", u"4. Dez. 2026, 09:05"},
    };
    // A default-constructed QLocale takes over the current default, which is put back after the
    // loop.
    const QLocale before;
    for (const Case& c : cases) {
        // Set before the model exists, because the model is given no locale and follows the
        // default.
        QLocale::setDefault(c.locale);
        LocalHttpServer server;
        SettingsTestState fixture(server.url());
        SampleMeeting sample;
        sample.title = QStringLiteral("Standup");
        sample.date = QDateTime(QDate(2026, 12, 4), QTime(9, 5));
        const Meeting meeting = fixture.addMeeting(sample);
        MeetingStorageModel model;
        model.setAppState(&fixture.state());
        ASSERT_EQ(model.rowCount(), 1);
        EXPECT_EQ(model.data(model.index(0), MeetingStorageModel::DateTextRole).toString(),
                  QString::fromUtf16(c.row))
            << c.locale.name().toStdString();
        EXPECT_EQ(model.preview(meeting.idText()).dateText, QString::fromUtf16(c.preview))
            << c.locale.name().toStdString();
    }
    QLocale::setDefault(before);
}

TEST_F(StorageModelTest, SortOrdersKeepTicks)
{
    // The tick belongs to the meeting's id, not to the row, which changes from 2 to 1 when the
    // oldest come first.
    m_model.toggle(idOf(m_model, QStringLiteral("Retro")));
    // Standup and Retro both last 600 seconds, and the newer one comes first. By size the order is
    // 5000, 200, 1 and no audio. Newest comes last and restores the starting order.
    const std::pair<StorageSortOrder, QStringList> rows[] = {
        {StorageSortOrder::Oldest, names({"Interview", "Retro", "Planning", "Standup"})},
        {StorageSortOrder::Longest, names({"Planning", "Standup", "Retro", "Interview"})},
        {StorageSortOrder::Largest, names({"Standup", "Planning", "Interview", "Retro"})},
        {StorageSortOrder::Newest, names({"Standup", "Planning", "Retro", "Interview"})},
    };
    for (const auto& [order, expected] : rows) {
        m_model.setSortOrder(order);
        EXPECT_EQ(titles(m_model), expected) << MeetingStorage::sortOrderText(order).toStdString();
        EXPECT_TRUE(m_model.isSelected(idOf(m_model, QStringLiteral("Retro"))));
        EXPECT_EQ(m_model.selectionCount(), 1);
    }
}

TEST_F(StorageModelTest, DeletesTheTickedMeetingsWithTheirFiles)
{
    const QString standupAudio = m_fixture.state().meetings().first().audioFileURL->toLocalFile();
    ASSERT_TRUE(QFile::exists(standupAudio));
    m_model.toggle(idOf(m_model, QStringLiteral("Standup")));
    m_model.toggle(idOf(m_model, QStringLiteral("Retro")));
    m_model.toggle(idOf(m_model, QStringLiteral("Interview")));
    m_model.toggle(idOf(m_model, QStringLiteral("Interview"))); // unticked again
    EXPECT_EQ(m_model.deleteSelectedTitle(), QStringLiteral("Delete 2 meetings?"));

    // The rows have to leave by removals, two here because Standup and Retro are not neighbours. A
    // reset would make a view lose its position and current item.
    QSignalSpy reset(&m_model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&m_model, &QAbstractItemModel::rowsRemoved);
    m_model.deleteSelected();
    EXPECT_EQ(titles(m_model), names({"Planning", "Interview"}));
    EXPECT_EQ(m_model.selectionCount(), 0);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(removed.count(), 2);
    EXPECT_FALSE(QFile::exists(standupAudio));
    EXPECT_EQ(QDir(m_fixture.dataDirectory() + QStringLiteral("/meetings")).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(m_model.meetingCount(), 2);
}

TEST_F(StorageModelTest, PreviewDeleteUnticksOnlyItsMeeting)
{
    const QString planning = idOf(m_model, QStringLiteral("Planning"));
    m_model.toggle(planning);
    m_model.toggle(idOf(m_model, QStringLiteral("Retro")));
    const StoragePreview preview = m_model.preview(planning);
    EXPECT_EQ(preview.title, QStringLiteral("Planning"));
    EXPECT_EQ(preview.sizeText, MeetingStorage::byteCountText(200));
    // Planning and Retro are ticked; deleting Planning takes only its own tick, so the selection
    // falls from 2 to 1.
    m_model.deleteFromPreview(planning);
    EXPECT_EQ(m_model.selectionCount(), 1);
    EXPECT_EQ(m_model.deleteSelectedTitle(), QStringLiteral("Delete 1 meeting?"));
    EXPECT_EQ(titles(m_model), names({"Standup", "Retro", "Interview"}));
    // An id that no longer exists gives a preview with an empty id, which is how a caller can
    // tell.
    EXPECT_TRUE(m_model.preview(planning).meetingId.isEmpty());
}

TEST_F(StorageModelTest, ClearAllDeletesExactlyTheMeetingsItsDialogCounted)
{
    // Fixes the set of meetings to delete. The title counts that set, so it stays at 4 when the
    // library grows to 5, and the confirmation deletes those four and leaves the newcomer.
    m_model.beginClearAll();
    EXPECT_EQ(m_model.clearAllTitle(), QStringLiteral("Delete all 4 meetings?"));

    // While the dialog is open an imported recording joins the library (and its processing
    // ends: with no speech model it waits for one).
    AppState& state = m_fixture.state();
    // The 3200 bytes are a tenth of a second of 16 kHz mono sound at two bytes a sample. The title
    // comes from the file's name without its ending.
    state.importAudioFromUi(
        QUrl::fromLocalFile(m_fixture.makeImportFile(QStringLiteral("Late call.wav"), 3200)));
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return m_model.meetingCount() == 5; }));
    // Waiting for the end of processing keeps it from changing the library during the deletion.
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return state.activeProcessingTasks() == 0; }));
    EXPECT_EQ(m_model.clearAllTitle(), QStringLiteral("Delete all 4 meetings?"));

    m_model.confirmClearAll();
    EXPECT_EQ(titles(m_model), names({"Late call"}));
    EXPECT_EQ(state.meetings().size(), 1);
    EXPECT_EQ(m_model.selectionCount(), 0);
}

TEST_F(StorageModelTest, CancelledClearAllDeletesNothing)
{
    m_model.beginClearAll();
    m_model.cancelClearAll();
    // Cancelling discards the set, so the confirmation finds nothing to delete.
    m_model.confirmClearAll(); // a stray confirmation after the dialog closed
    EXPECT_EQ(m_model.meetingCount(), 4);
}

} // namespace
