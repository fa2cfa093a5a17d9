// The meeting and note lists as screens see them: row-level changes (never a reset for one
// meeting or note), roles that carry the records' fields, checked by QAbstractItemModelTester.
#include "AppEnvironment.h"
#include "AppState.h"
#include "LlamaTextModelRuntime.h"
#include "MeetingListModel.h"
#include "MeetingStore.h"
#include "NotificationCenter.h"
#include "QuickNoteListModel.h"
#include "ScreenCapture.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "WhisperSpeechEngine.h"
#include "X11WindowSource.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

// Gives a record with fixed values except for its title. The id comes from Meeting's own default
// and differs per call, so a record made here is unknown to a model that was not given it.
Meeting meeting(const QString& title)
{
    Meeting m;
    m.title = title;
    m.date = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
    // 125 seconds is 2 * 60 + 5, which the formattedDuration role shows as "2:05".
    m.duration = 125;
    return m;
}

// Every structural signal of a model, in order, as "insert 0-0", "change 2-2", "remove 1-1", "reset".
class ChangeLog
{
public:
    // The connections have no receiver object, so they last as long as the model and write through
    // this log: the model must emit none of these signals once the log is gone. A log made after
    // the first reset() starts empty, so any later "reset" entry is a failure of the operation
    // under test.
    explicit ChangeLog(QAbstractItemModel* model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int a, int b) {
            entries << QStringLiteral("insert %1-%2").arg(a).arg(b);
        });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int a, int b) {
            entries << QStringLiteral("remove %1-%2").arg(a).arg(b);
        });
        QObject::connect(model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& a, const QModelIndex& b) {
                             entries << QStringLiteral("change %1-%2").arg(a.row()).arg(b.row());
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset,
                         [this] { entries << QStringLiteral("reset"); });
    }
    QStringList entries;
};

// Looks the role number up by its name, as a QML delegate would, then reads column 0 of the row. A
// missing name gives -1 and fails the test by name; the read still goes on, since EXPECT does not
// return.
QVariant roleValue(const QAbstractItemModel& model, int row, const char* role)
{
    const int key = model.roleNames().key(role, -1);
    EXPECT_GE(key, 0) << role;
    return model.data(model.index(row, 0), key);
}

TEST(MeetingListModel, ChangesOneRowAtATime)
{
    MeetingListModel model;
    // Follows the model's signals and aborts the test at the first one that breaks the rules of
    // QAbstractItemModel, such as a row count that does not match an insert.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Meeting a = meeting(QStringLiteral("A")), b = meeting(QStringLiteral("B")),
            c = meeting(QStringLiteral("C"));
    model.reset({a, b});
    ChangeLog log(&model);

    model.prepend(c);
    b.title = QStringLiteral("B, renamed");
    // The record is matched by its id, so b with a new title still finds its old row.
    EXPECT_TRUE(model.replace(b));
    EXPECT_TRUE(model.remove(a.id));
    EXPECT_FALSE(model.remove(a.id));
    EXPECT_FALSE(model.replace(meeting(QStringLiteral("unknown"))));

    // From [A, B], the prepend gives [C, A, B], so B changes at row 2 and A goes from row 1. The
    // second removal and the unknown record return false and add no entry.
    EXPECT_EQ(log.entries, (QStringList{QStringLiteral("insert 0-0"), QStringLiteral("change 2-2"),
                                        QStringLiteral("remove 1-1")}));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(roleValue(model, 0, "title").toString(), QStringLiteral("C"));
    EXPECT_EQ(roleValue(model, 1, "title").toString(), QStringLiteral("B, renamed"));
    EXPECT_EQ(model.indexOfId(b.idText()), 1);
    EXPECT_EQ(model.indexOfId(QStringLiteral("not an id")), -1);
}

TEST(MeetingListModel, RolesCarryTheRecord)
{
    Meeting m = meeting(QStringLiteral("Weekly sync"));
    m.briefSummary = QStringLiteral("Shipped it.");
    m.summary = QStringLiteral("  ");
    m.audioFileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/a.m4a"));
    m.transcriptSegments = {TranscriptSegment(), TranscriptSegment()};
    MeetingListModel model;
    model.reset({m, meeting(QStringLiteral("Bare"))});

    struct Case
    {
        const char* role;
        QVariant first;
        // An invalid value means the second row is not checked for this role; meetingId needs
        // that, as the id of "Bare" is not kept anywhere.
        QVariant second;
    };
    const Case cases[] = {
        {"meetingId", m.idText(), QVariant()},
        {"title", QStringLiteral("Weekly sync"), QStringLiteral("Bare")},
        {"duration", 125.0, 125.0},
        {"formattedDuration", QStringLiteral("2:05"), QStringLiteral("2:05")},
        {"briefSummary", QStringLiteral("Shipped it."), QString()},
        {"hasSummary", false, false}, // blank notes count as none
        {"hasAudio", true, false},
        {"segmentCount", 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roleValue(model, 0, c.role), c.first) << c.role;
        if (c.second.isValid()) {
            EXPECT_EQ(roleValue(model, 1, c.role), c.second) << c.role;
        }
    }
}

TEST(QuickNoteListModel, UpdatesOnlyWhatChanged)
{
    QuickNoteListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QuickNote first, second;
    first.text = QStringLiteral("first");
    second.text = QStringLiteral("second");
    model.reset({first, second});
    ChangeLog log(&model);

    // update() runs the function on the note with that id and returns whether the note came out
    // different.
    EXPECT_TRUE(model.update(second.id, [](QuickNote& n) { n.isPinned = true; }));
    EXPECT_FALSE(model.update(second.id, [](QuickNote& n) { n.isPinned = true; })); // no change, no signal
    EXPECT_FALSE(model.update(QUuid::createUuid(), [](QuickNote& n) { n.text = QStringLiteral("x"); }));
    model.prepend(QuickNote());
    EXPECT_TRUE(model.remove(first.id));

    // [first, second] changes at row 1; the prepended empty note pushes first to row 1, where it
    // is removed. That leaves second at row 1 again, still pinned.
    EXPECT_EQ(log.entries, (QStringList{QStringLiteral("change 1-1"), QStringLiteral("insert 0-0"),
                                        QStringLiteral("remove 1-1")}));
    EXPECT_EQ(roleValue(model, 1, "isPinned").toBool(), true);
    EXPECT_EQ(roleValue(model, 1, "noteId").toString(), second.idText());
}

// A notes file may hold a note twice (one id, edited copies): deleting it removes every copy.
TEST(QuickNoteListModel, RemovingANoteRemovesEveryRowWithItsId)
{
    QuickNoteListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QuickNote twice, other, last;
    twice.text = QStringLiteral("twice");
    other.text = QStringLiteral("other");
    last.text = QStringLiteral("last");
    QuickNote copy = twice;
    copy.text = QStringLiteral("twice, edited");
    model.reset({twice, copy, other, twice, last});
    ChangeLog log(&model);
    QSignalSpy count(&model, &QuickNoteListModel::countChanged);

    EXPECT_TRUE(model.remove(twice.id));
    // The id sits at rows 0, 1 and 3. Removal runs from the bottom up, so the rows still to go
    // keep their numbers, and neighbouring rows leave as one range: 3-3 first, then 0-1.
    EXPECT_EQ(log.entries, (QStringList{QStringLiteral("remove 3-3"), QStringLiteral("remove 0-1")}));
    // Two ranges went, but the count is announced once for the whole removal.
    EXPECT_EQ(count.size(), 1);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(roleValue(model, 0, "noteId").toString(), other.idText());
    EXPECT_EQ(roleValue(model, 1, "noteId").toString(), last.idText());
    EXPECT_EQ(model.indexOf(twice.id), -1);

    EXPECT_FALSE(model.remove(twice.id));
    EXPECT_EQ(count.size(), 1);
    EXPECT_TRUE(model.remove(last.id));
    EXPECT_EQ(log.entries.last(), QStringLiteral("remove 1-1"));
}

// The state's own operations reach the screens as row changes of its list models.
class AppStateListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_settings = std::make_unique<SettingsStore>(m_dir.path() + QStringLiteral("/settings.ini"));
        SettingsKeys::registerDefaults(*m_settings);
        m_settings->setValue(QStringLiteral("notif.silenceEnabled"), false);
    }
    // Writes the meetings with a store of its own, then builds the state on the same folder, so
    // the state finds them on disk as it would at a start.
    std::unique_ptr<AppState> makeState(int meetingCount)
    {
        const QString data = m_dir.path() + QStringLiteral("/data");
        MeetingStore store(corvinta::DataFolder(data), m_dir.path() + QStringLiteral("/Documents"));
        for (int i = 0; i < meetingCount; ++i) {
            Meeting m = meeting(QStringLiteral("Meeting %1").arg(i));
            // Each meeting is a minute older than the one before (10:00, 9:59, 9:58), so newest
            // first puts "Meeting i" at row i.
            m.date = m.date.addSecs(-60 * i);
            store.saveMeeting(m);
        }
        const QUrl closed(QStringLiteral("http://127.0.0.1:9"));
        AppState::Environment env;
        // Settings, windows and notifications are lent as plain pointers to the fixture's members,
        // so the state must be gone before the fixture is. The tests hold it in a local variable,
        // which ends first.
        env.settings = m_settings.get();
        env.dataFolder = corvinta::DataFolder(data);
        env.documentsDirectory = m_dir.path() + QStringLiteral("/Documents");
        env.buildNumber = QStringLiteral("1");
        env.speechEngine = std::make_shared<corvinta::speech::WhisperSpeechEngine>(closed);
        env.assistantRuntime = std::make_shared<corvinta::LlamaTextModelRuntime>(closed);
        env.windows = &m_windows;
        env.notifications = &m_notifications;
        env.screenCapture = std::make_shared<ScreenCapture>();
        env.hubHost = closed;
        env.notificationsEnabled = false;
        return std::make_unique<AppState>(env);
    }

    // Declared first and so destroyed last: the settings file lives in this folder.
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    X11WindowSource m_windows;
    NotificationCenter m_notifications;
};

TEST_F(AppStateListsTest, DeletingAMeetingRemovesItsRow)
{
    auto state = makeState(3);
    MeetingListModel* meetings = state->meetingModel();
    QAbstractItemModelTester tester(meetings, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(meetings->rowCount(), 3);
    ChangeLog log(meetings);
    // Read before the deletion, because afterwards row 1 holds another meeting.
    const QString middle = roleValue(*meetings, 1, "meetingId").toString();

    state->deleteMeetingById(middle);

    EXPECT_EQ(log.entries, QStringList{QStringLiteral("remove 1-1")});
    EXPECT_EQ(meetings->indexOfId(middle), -1);
    // An id that is not found gives a Meeting with a null id, not an error.
    EXPECT_TRUE(state->meetingById(middle).id.isNull());
    EXPECT_EQ(state->meetingById(roleValue(*meetings, 0, "meetingId").toString()).title,
              QStringLiteral("Meeting 0"));
}

TEST_F(AppStateListsTest, NoteOperationsChangeSingleRows)
{
    auto state = makeState(0);
    QuickNoteListModel* notes = state->noteModel();
    QAbstractItemModelTester tester(notes, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ChangeLog log(notes);

    state->addNote(QStringLiteral("older"));
    state->addNote(QStringLiteral("newer"));
    const QString older = roleValue(*notes, 1, "noteId").toString();
    state->setNotePinned(older, true);
    state->updateNoteText(older, QStringLiteral("older")); // same text: nothing to tell
    state->updateNoteText(older, QStringLiteral("older, edited"));
    state->deleteNoteById(older);

    // Each new note goes in at row 0, so "older" ends up at row 1 once "newer" is added. Pinning
    // and the real edit change row 1, the deletion removes it, and the update with the same text
    // leaves no entry: five entries from six calls.
    EXPECT_EQ(log.entries, (QStringList{QStringLiteral("insert 0-0"), QStringLiteral("insert 0-0"),
                                        QStringLiteral("change 1-1"), QStringLiteral("change 1-1"),
                                        QStringLiteral("remove 1-1")}));
    ASSERT_EQ(notes->rowCount(), 1);
    EXPECT_EQ(roleValue(*notes, 0, "text").toString(), QStringLiteral("newer"));
}

} // namespace
