/*
 * Runs MeetingStore on a temporary folder and checks what loading, saving, migrating and deleting
 * leave on disk and in the log. The tests plant files by hand, call the store, then compare bytes,
 * file existence and log lines. A second store on the same folder stands for the next start of the
 * application, which shows that a result rests on the files and not on what the first store
 * remembers. A log capture is made after the set-up and before the calls whose lines are counted.
 * The parameterised suites run one sequence of steps over several kinds of file.
 */
#include "MeetingStore.h"

#include "MeetingBuilder.h"
#include "RecordIds.h"
#include "RecordJson.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

// The date is the part that matters to the tests, as loadMeetings() returns the newest first; the
// length is a fixed minute.
Meeting meetingAt(const QString& title, const QString& isoDate)
{
    return test::MeetingBuilder()
        .title(title)
        .date(QDateTime::fromString(isoDate, Qt::ISODate))
        .duration(60)
        .build();
}

// Makes the parent folders and replaces whatever the file held. A failed open marks the test as
// failed but returns only from this helper, so the caller runs on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing file and an empty one both give an empty array, so tests that must tell them apart ask
// for the file's existence instead.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MeetingStoreTest : public ::testing::Test
{
protected:
    QString data() const { return m_root.path() + QStringLiteral("/Corvinta"); }
    QString documents() const { return m_root.path() + QStringLiteral("/Documents"); }
    // Must stay above m_store, whose initialiser already calls data() and documents() and so needs
    // the folder's path. The two folders are siblings, which leaves room under the same root for
    // files that belong to neither.
    QTemporaryDir m_root;
    MeetingStore m_store{corvinta::DataFolder(data()), documents()};
};

} // namespace

TEST_F(MeetingStoreTest, LoadsNewestFirstSkipsBadFilesAndNeverOverwritesThem)
{
    const Meeting older = meetingAt(QStringLiteral("Older"), QStringLiteral("2024-01-01T10:00:00Z"));
    const Meeting newer = meetingAt(QStringLiteral("Newer"), QStringLiteral("2025-06-01T10:00:00Z"));
    ASSERT_TRUE(m_store.saveMeeting(older));
    ASSERT_TRUE(m_store.saveMeeting(newer));
    const QString dir = m_store.meetingsDirectory();
    const QUuid corruptId = QUuid::createUuid();
    // Named exactly as the store names the file of this id, so that a later save of the same id
    // would land on it.
    const QString corruptPath = dir + u'/' + uuidText(corruptId) + QStringLiteral(".json");
    writeBytes(corruptPath, "{ broken");
    // Neither the upper-case ending nor the .txt file counts as a meeting file: both are passed
    // over without a log line, which is why one line is expected below.
    writeBytes(dir + QStringLiteral("/b.JSON"), "{ broken");
    writeBytes(dir + QStringLiteral("/c.txt"), "{ broken");

    corvinta::test::LogCapture logs;
    const QList<Meeting> loaded = m_store.loadMeetings();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].title, QStringLiteral("Newer"));
    EXPECT_EQ(loaded[1].title, QStringLiteral("Older"));
    const QStringList lines = logs.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[AppState] Failed to load meeting ") +
                                    uuidText(corruptId) + QStringLiteral(".json: ")));

    // A later save of that id leaves the unreadable file as it was.
    Meeting sameId(corruptId);
    sameId.title = QStringLiteral("Replacement");
    sameId.date = QDateTime::currentDateTimeUtc();
    EXPECT_FALSE(m_store.saveMeeting(sameId));
    EXPECT_EQ(readBytes(corruptPath), QByteArray("{ broken"));
}

TEST_F(MeetingStoreTest, LegacyFileIsSplitOnceAndNeverOverNewerFiles)
{
    const Meeting a = meetingAt(QStringLiteral("A old"), QStringLiteral("2024-01-01T10:00:00Z"));
    const Meeting b = meetingAt(QStringLiteral("B"), QStringLiteral("2024-01-02T10:00:00Z"));
    const Meeting c = meetingAt(QStringLiteral("C"), QStringLiteral("2024-01-03T10:00:00Z"));
    QByteArray legacy = "[";
    for (const Meeting* m : {&a, &b, &c}) {
        // Only "[" is there before the first meeting, so the length is 1 and no comma is added;
        // from the second on it is larger.
        if (legacy.size() > 1)
            legacy += ",";
        legacy += *RecordJson::encodeMeeting(*m, QJsonDocument::Compact);
    }
    legacy += "]";
    writeBytes(data() + QStringLiteral("/meetings.json"), legacy);
    // A newer version of A already has its own file.
    Meeting aNewer = a;
    aNewer.title = QStringLiteral("A new");
    ASSERT_TRUE(m_store.saveMeeting(aNewer));

    corvinta::test::LogCapture logs;
    m_store.migrateFromLegacyMeetingsJSON();
    // The count is of the meetings in the legacy file, so A is included although its own newer
    // file was left alone.
    EXPECT_TRUE(logs.contains(QStringLiteral("[AppState] Migrated 3 meeting(s) from legacy meetings.json")));
    EXPECT_FALSE(QFile::exists(data() + QStringLiteral("/meetings.json")));
    EXPECT_TRUE(QFile::exists(data() + QStringLiteral("/meetings.json.migrated")));
    QStringList titles;
    for (const Meeting& m : m_store.loadMeetings())
        titles << m.title;
    // Newest first by date: C of 3 January, B of the 2nd, A of the 1st. A's title comes from its
    // own file, not from the legacy one.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A new")}));

    // A legacy file that reappears beside its migrated copy (a move that failed half way) is
    // not split again over the meetings' newer files.
    Meeting bChanged = b;
    bChanged.title = QStringLiteral("B edited");
    ASSERT_TRUE(m_store.saveMeeting(bChanged));
    // Puts the old list back, with B under its old title, while meetings.json.migrated still
    // exists from the first run. Splitting it again would undo the edit of B.
    writeBytes(data() + QStringLiteral("/meetings.json"), legacy);
    m_store.migrateFromLegacyMeetingsJSON();
    titles.clear();
    for (const Meeting& m : m_store.loadMeetings())
        titles << m.title;
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("C"), QStringLiteral("B edited"), QStringLiteral("A new")}));
}

TEST_F(MeetingStoreTest, UndecodableLegacyFileStaysForTheNextStart)
{
    writeBytes(data() + QStringLiteral("/meetings.json"), "not json");
    corvinta::test::LogCapture logs;
    m_store.migrateFromLegacyMeetingsJSON();
    ASSERT_EQ(logs.lines().size(), 1);
    EXPECT_TRUE(
        logs.lines()[0].startsWith(QStringLiteral("[AppState] Legacy migration failed (non-fatal): ")));
    // The file is moved aside only after a successful migration, so it keeps its name here and can
    // be tried again.
    EXPECT_TRUE(QFile::exists(data() + QStringLiteral("/meetings.json")));
}

TEST_F(MeetingStoreTest, DeletionRemovesOnlyOwnFiles)
{
    const QString outside = m_root.path() + QStringLiteral("/elsewhere/precious.m4a");
    const QString inside = data() + QStringLiteral("/recordings/meeting_x.m4a");
    // The id in front of the name is a fresh one, not that of the meeting deleted below: a name of
    // the form id, underscore, title is enough for a file in the documents folder to count as the
    // application's own copy. The same title without an id is the user's file and stays.
    const QString copy =
        documents() + u'/' + uuidText(QUuid::createUuid()) + QStringLiteral("_Weekly Sync.m4a");
    const QString userFile = documents() + QStringLiteral("/Weekly Sync.m4a");
    for (const QString& p : {outside, inside, copy, userFile})
        writeBytes(p, "audio");

    struct Row
    {
        QString audio;
        bool removed;
    };
    for (const Row& row : {Row{outside, false}, Row{inside, true}, Row{copy, true}, Row{userFile, false}}) {
        Meeting m = meetingAt(QStringLiteral("M"), QStringLiteral("2025-01-01T10:00:00Z"));
        m.audioFileURL = QUrl::fromLocalFile(row.audio);
        MeetingScreenshot shot;
        // screenshotsDirectory() also creates the folder. The meeting has to list a screenshot in
        // it for the folder and its files to be deleted with the meeting.
        shot.imageFileURL =
            QUrl::fromLocalFile(m_store.screenshotsDirectory(m.id) + QStringLiteral("/5.jpg"));
        writeBytes(shot.imageFileURL.toLocalFile(), "jpg");
        m.screenshots << shot;
        ASSERT_TRUE(m_store.saveMeeting(m));

        m_store.deleteMeetingFiles(m);
        EXPECT_FALSE(
            QFile::exists(m_store.meetingsDirectory() + u'/' + uuidText(m.id) + QStringLiteral(".json")));
        // The path is put together by hand because screenshotsDirectory() would create the folder
        // again and spoil the check.
        EXPECT_FALSE(QDir(data() + QStringLiteral("/screenshots/") + uuidText(m.id)).exists());
        EXPECT_EQ(!QFile::exists(row.audio), row.removed) << row.audio.toStdString();
    }
}

TEST_F(MeetingStoreTest, DeletionWithoutScreenshotsLeavesAFolderOfThatId)
{
    Meeting m = meetingAt(QStringLiteral("M"), QStringLiteral("2025-01-01T10:00:00Z"));
    const QString folder = m_store.screenshotsDirectory(m.id);
    // The file is in the meeting's folder, but the meeting lists no screenshot, so deletion has no
    // claim on it and must leave a folder that is not empty.
    writeBytes(folder + QStringLiteral("/1.jpg"), "jpg");
    m_store.deleteMeetingFiles(m);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/1.jpg")));

    // An empty folder of that id (an earlier run made one for every export) goes.
    Meeting empty = meetingAt(QStringLiteral("N"), QStringLiteral("2025-01-01T11:00:00Z"));
    const QString emptyFolder = m_store.screenshotsDirectory(empty.id);
    // Confirms that merely asking for the path made the folder; without it the last check could
    // pass with nothing to delete.
    ASSERT_TRUE(QFileInfo(emptyFolder).isDir());
    m_store.deleteMeetingFiles(empty);
    EXPECT_FALSE(QFileInfo::exists(emptyFolder));
}

// A link in place of a meeting's screenshot folder, or a screenshots folder that is a link to
// somewhere else: the files it reaches outside the data folder stay.
TEST_F(MeetingStoreTest, DeletionNeverFollowsALinkOutOfTheDataFolder)
{
    const QString outside = m_root.path() + QStringLiteral("/elsewhere");
    writeBytes(outside + QStringLiteral("/keep.jpg"), "precious");
    writeBytes(outside + QStringLiteral("/nested/keep.txt"), "precious");
    // Looks at a file directly in the target and at one a level deeper, so a recursive deletion
    // that went through a link would show too.
    const auto outsideIntact = [&] {
        return readBytes(outside + QStringLiteral("/keep.jpg")) == "precious" &&
               readBytes(outside + QStringLiteral("/nested/keep.txt")) == "precious";
    };
    // The screenshot is called keep.jpg on purpose: once the folder is a link to the outside one,
    // its path leads to the outside keep.jpg, and deleting by that path would destroy it.
    const auto meetingWithShot = [&] {
        Meeting m = meetingAt(QStringLiteral("M"), QStringLiteral("2025-01-01T10:00:00Z"));
        MeetingScreenshot shot;
        // (screenshotsDirectory() would make the folder.)
        shot.imageFileURL = QUrl::fromLocalFile(data() + QStringLiteral("/screenshots/") + uuidText(m.id) +
                                                QStringLiteral("/keep.jpg"));
        m.screenshots << shot;
        return m;
    };

    // The meeting's own folder is a link: the link goes, its target stays.
    {
        const Meeting m = meetingWithShot();
        const QString folder = data() + QStringLiteral("/screenshots/") + uuidText(m.id);
        // Only the parent is made. QFile::link() fails when its name is already taken, so the
        // meeting's own folder must not exist yet.
        QDir().mkpath(data() + QStringLiteral("/screenshots"));
        ASSERT_TRUE(QFile::link(outside, folder));
        ASSERT_TRUE(m_store.saveMeeting(m));
        m_store.deleteMeetingFiles(m);
        // Asked apart from exists(), which follows links and would also say no for a link that is
        // still there but points at nothing.
        EXPECT_FALSE(QFileInfo(folder).isSymLink()) << "the link itself is removed";
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_TRUE(outsideIntact());
    }
    // The screenshots folder is a link out of the data folder: nothing under it is deleted.
    {
        const Meeting m = meetingWithShot();
        const QString elsewhereShots = outside + QStringLiteral("/shots");
        // Repeats the id and file name below the link's target, so the meeting's screenshot path
        // leads to a real file that could be lost.
        writeBytes(elsewhereShots + u'/' + uuidText(m.id) + QStringLiteral("/keep.jpg"), "precious");
        // The real folder has to go first, as the link takes its name.
        ASSERT_TRUE(QDir(data() + QStringLiteral("/screenshots")).removeRecursively());
        ASSERT_TRUE(QFile::link(elsewhereShots, data() + QStringLiteral("/screenshots")));
        ASSERT_TRUE(m_store.saveMeeting(m));
        m_store.deleteMeetingFiles(m);
        EXPECT_EQ(readBytes(elsewhereShots + u'/' + uuidText(m.id) + QStringLiteral("/keep.jpg")),
                  "precious");
        EXPECT_TRUE(outsideIntact());
        // Keeping the screenshots does not hold up the rest: the meeting's own file is still
        // deleted.
        EXPECT_FALSE(
            QFile::exists(m_store.meetingsDirectory() + u'/' + uuidText(m.id) + QStringLiteral(".json")));
    }
    // A link inside a real screenshot folder goes with the folder; its target stays.
    {
        // Removes the link and not its target, so that screenshotsDirectory() can make a real
        // folder under that name again.
        ASSERT_TRUE(QFile::remove(data() + QStringLiteral("/screenshots")));
        const Meeting m = meetingWithShot();
        const QString folder = m_store.screenshotsDirectory(m.id);
        // The meeting does not list this file, yet it goes: once a meeting has a screenshot in its
        // folder, the whole folder is removed, unlike for a meeting that lists none.
        writeBytes(folder + QStringLiteral("/1.jpg"), "jpg");
        ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/linked")));
        m_store.deleteMeetingFiles(m);
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_TRUE(outsideIntact());
    }
}

TEST_F(MeetingStoreTest, QuickNotesRoundTrip)
{
    // No file gives no value, which is different from a file with an empty list.
    EXPECT_FALSE(m_store.loadNotes().has_value());
    QuickNote note;
    note.text = QStringLiteral("Call Ana");
    note.date = QDateTime::fromString(QStringLiteral("2025-03-04T05:06:07Z"), Qt::ISODate);
    ASSERT_TRUE(m_store.saveNotes({note}));
    const auto loaded = m_store.loadNotes();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), 1);
    EXPECT_EQ(loaded->first(), note);
    // The notes are written as compact JSON on one line.
    EXPECT_FALSE(readBytes(data() + QStringLiteral("/notes.json")).contains('\n'));

    writeBytes(data() + QStringLiteral("/notes.json"), "[{]");
    corvinta::test::LogCapture logs;
    EXPECT_FALSE(m_store.loadNotes().has_value());
    // One line tells why the file could not be read, the next where it was put. The name without a
    // number is used because no earlier copy is in the way.
    ASSERT_EQ(logs.lines().size(), 2);
    EXPECT_TRUE(logs.lines()[0].startsWith(QStringLiteral("[AppState] Failed to load notes: ")));
    EXPECT_EQ(logs.lines()[1], QStringLiteral("[AppState] Unreadable notes file kept as notes.json.corrupt"));
}

// A notes file that cannot be read is kept aside before anything writes a new one, so the
// next add or delete never destroys the notes in it.
struct UnreadableNotesCase
{
    const char* name;
    QByteArray content;
};

// Builds on the store fixture, so each kind of content runs in a temporary folder of its own.
class UnreadableNotesTest : public MeetingStoreTest, public ::testing::WithParamInterface<UnreadableNotesCase>
{
};

TEST_P(UnreadableNotesTest, IsKeptAsideAndNeverOverwritten)
{
    const QString path = data() + QStringLiteral("/notes.json");
    writeBytes(path, GetParam().content);
    // An earlier unreadable file already kept aside is not replaced either.
    writeBytes(path + QStringLiteral(".corrupt"), "older");
    {
        // Lives only in this block, so the checks that follow see what is on disk after the store
        // is gone.
        MeetingStore store(corvinta::DataFolder(data()), documents());
        corvinta::test::LogCapture logs;
        EXPECT_FALSE(store.loadNotes().has_value());
        // The name ending in .corrupt is already taken, so the next one gets the number 2.
        EXPECT_TRUE(
            logs.contains(QStringLiteral("[AppState] Unreadable notes file kept as notes.json.corrupt.2")));
        QuickNote note;
        note.text = QStringLiteral("new");
        note.date = QDateTime::currentDateTimeUtc();
        // Saving is allowed here because loadNotes() has already moved the unreadable file out of
        // the way.
        EXPECT_TRUE(store.saveNotes({note}));
    }
    EXPECT_EQ(readBytes(path + QStringLiteral(".corrupt.2")), GetParam().content);
    EXPECT_EQ(readBytes(path + QStringLiteral(".corrupt")), QByteArray("older"));
    MeetingStore next(corvinta::DataFolder(data()), documents());
    const auto notes = next.loadNotes();
    ASSERT_TRUE(notes.has_value());
    ASSERT_EQ(notes->size(), 1);
    EXPECT_EQ(notes->first().text, QStringLiteral("new"));
}

// Text that is no JSON, JSON that is no list, and a list with one note that lacks a field. In the
// last case the single bad note makes the whole file count as unreadable, so that no note is
// dropped without a trace. The function at the end turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableNotesTest,
    ::testing::Values(UnreadableNotesCase{"NotJson", "[{]"}, UnreadableNotesCase{"NotAList", R"({"id":"x"})"},
                      UnreadableNotesCase{"OneNoteWithoutPinnedFlag",
                                          R"([{"id":"8F0C3A1E-5B2D-4C7A-9E41-0D6B2F9A7C33","text":"kept",)"
                                          R"("date":"2025-01-01T10:00:00Z"}])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeetingStoreTest, LegacyFileStaysUntilEveryMeetingIsWritten)
{
    const Meeting a = meetingAt(QStringLiteral("A"), QStringLiteral("2024-01-01T10:00:00Z"));
    const Meeting b = meetingAt(QStringLiteral("B"), QStringLiteral("2024-01-02T10:00:00Z"));
    QByteArray legacy = "[" + *RecordJson::encodeMeeting(a, QJsonDocument::Compact) + "," +
                        *RecordJson::encodeMeeting(b, QJsonDocument::Compact) + "]";
    writeBytes(data() + QStringLiteral("/meetings.json"), legacy);
    // B's file cannot be written (its name is taken by a folder, as a full disk would refuse it).
    const QString blocked = m_store.meetingFilePath(b.id);
    // A folder under the exact name of B's file makes the write fail, while A has nothing in its
    // way.
    ASSERT_TRUE(QDir().mkpath(blocked));

    corvinta::test::LogCapture logs;
    m_store.migrateFromLegacyMeetingsJSON();
    EXPECT_TRUE(QFile::exists(data() + QStringLiteral("/meetings.json")));
    EXPECT_FALSE(QFile::exists(data() + QStringLiteral("/meetings.json.migrated")));
    // One of the two meetings failed, and that alone is enough to keep the whole legacy file in
    // place.
    EXPECT_TRUE(logs.contains(QStringLiteral("[AppState] Legacy migration failed (non-fatal): 1 meeting(s) "
                                             "could not be written; meetings.json stays "
                                             "for the next start")));

    // The next start, with room again, writes B and only then moves the legacy file aside.
    ASSERT_TRUE(QDir(blocked).removeRecursively());
    MeetingStore next(corvinta::DataFolder(data()), documents());
    next.migrateFromLegacyMeetingsJSON();
    EXPECT_FALSE(QFile::exists(data() + QStringLiteral("/meetings.json")));
    EXPECT_TRUE(QFile::exists(data() + QStringLiteral("/meetings.json.migrated")));
    QStringList titles;
    for (const Meeting& m : next.loadMeetings())
        titles << m.title;
    // Both are there after the second try, so repeating the migration for A, which could be
    // written the first time, does no harm and makes no double.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
}

// A meeting file not named by its upper-case id: one file per meeting, whatever the start finds.
struct FileNameCase
{
    const char* name;
    bool lowerCaseName; // otherwise a name unrelated to the id
    bool canonicalExists;
};

class MeetingFileNameTest : public MeetingStoreTest, public ::testing::WithParamInterface<FileNameCase>
{
};

TEST_P(MeetingFileNameTest, OneFilePerMeeting)
{
    Meeting m = meetingAt(QStringLiteral("Strangely named"), QStringLiteral("2025-01-01T10:00:00Z"));
    const QString dir = m_store.meetingsDirectory();
    const QString canonical = m_store.meetingFilePath(m.id);
    // Either the right id in lower case or a name without any id. The store therefore has to go by
    // the id inside the file to know which meeting it holds.
    const QString odd =
        dir + u'/' +
        (GetParam().lowerCaseName ? uuidText(m.id).toLower() : QStringLiteral("copy of meeting")) +
        QStringLiteral(".json");
    const QByteArray oddBytes = *RecordJson::encodeMeeting(m);
    writeBytes(odd, oddBytes);
    // Saved under the canonical name with another title, so the title that loads tells which of
    // the two files won.
    if (GetParam().canonicalExists) {
        Meeting saved = m;
        saved.title = QStringLiteral("Canonical");
        ASSERT_TRUE(m_store.saveMeeting(saved));
    }

    corvinta::test::LogCapture logs;
    const QList<Meeting> loaded = m_store.loadMeetings();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.first().title, GetParam().canonicalExists ? QStringLiteral("Canonical") : m.title);
    if (GetParam().canonicalExists) {
        // Refused, said so, and left as it was.
        EXPECT_EQ(readBytes(odd), oddBytes);
        EXPECT_EQ(logs.lines().size(), 1);
    } else {
        // Without a canonical file in the way, loading itself renames the odd file to the
        // canonical name.
        EXPECT_FALSE(QFile::exists(odd));
        EXPECT_TRUE(QFile::exists(canonical));
    }

    // Saved and deleted under the one name, the meeting stays deleted at the next start.
    Meeting edited = loaded.first();
    edited.title = QStringLiteral("Edited");
    ASSERT_TRUE(m_store.saveMeeting(edited));
    // Still one meeting: the save went to the canonical file and did not add a second beside it. A
    // refused copy is still on disk in two of the cases and is refused again here.
    EXPECT_EQ(m_store.loadMeetings().size(), 1);
    m_store.deleteMeetingFiles(edited);
    if (GetParam().canonicalExists)
        QFile::remove(odd); // the refused copy is the user's to remove
    MeetingStore next(corvinta::DataFolder(data()), documents());
    EXPECT_TRUE(next.loadMeetings().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Names, MeetingFileNameTest,
                         ::testing::Values(FileNameCase{"LowerCaseIdIsRenamed", true, false},
                                           FileNameCase{"OtherNameIsRenamed", false, false},
                                           FileNameCase{"LowerCaseBesideCanonicalIsRefused", true, true},
                                           FileNameCase{"OtherNameBesideCanonicalIsRefused", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An edited audio location (of the meeting's audio, or of a microphone track a quit kept
// apart) never makes deletion remove another file of the data folder.
TEST_F(MeetingStoreTest, DeletionTrustsNoEditedAudioLocation)
{
    const Meeting other = meetingAt(QStringLiteral("Other"), QStringLiteral("2025-01-01T10:00:00Z"));
    ASSERT_TRUE(m_store.saveMeeting(other));
    const QString recordings = data() + QStringLiteral("/recordings");
    // This file and the two working files share the stamp 2025-01-02T10-00-00Z, which marks them
    // as parts of one recording. The other meeting's recording carries the stamp of the day
    // before.
    const QString ownRecording = recordings + QStringLiteral("/meeting_2025-01-02T10-00-00Z.caf");
    const QString workingFile = recordings + QStringLiteral("/.tmp_sys_2025-01-02T10-00-00Z.caf");
    const QString micWorkingFile = recordings + QStringLiteral("/.tmp_mic_2025-01-02T10-00-00Z.caf");
    const QString othersRecording = recordings + QStringLiteral("/meeting_2025-01-01T10-00-00Z.m4a");
    const QString strayInRecordings = recordings + QStringLiteral("/notes-backup.json");
    const QString linked = recordings + QStringLiteral("/meeting_link.m4a");
    writeBytes(data() + QStringLiteral("/notes.json"), "[]");
    writeBytes(data() + QStringLiteral("/model_prefs.json"), "{}");
    writeBytes(data() + QStringLiteral("/orbly_sessions.json"), "[]");
    writeBytes(data() + QStringLiteral("/user_profile.json"), "{}");
    ASSERT_TRUE(QDir().mkpath(recordings));
    // The link has the name of a recording but leads to the notes file, so a check of the name
    // alone would not be enough.
    ASSERT_TRUE(QFile::link(data() + QStringLiteral("/notes.json"), linked));

    struct Row
    {
        QString audio;
        bool removed;
    };
    const QList<Row> rows = {
        {data() + QStringLiteral("/notes.json"), false},
        {data() + QStringLiteral("/model_prefs.json"), false},
        {data() + QStringLiteral("/orbly_sessions.json"), false},
        {data() + QStringLiteral("/user_profile.json"), false},
        {m_store.meetingFilePath(other.id), false},
        {othersRecording, false},
        {strayInRecordings, false},
        {linked, false},
        {ownRecording, true},
        {workingFile, true},
        {micWorkingFile, true},
        // The final file of a stop still under way, not written yet: its working files go.
        {recordings + QStringLiteral("/meeting_2025-01-02T10-00-00Z.m4a"), true},
    };
    // Audio that other meetings still use, handed in by the caller. The file has the name and
    // place of a normal recording, like those that are deleted.
    const QSet<QString> othersAudio{othersRecording};
    // Each of the 12 locations is tried as the meeting's audio and again as its microphone track,
    // 24 runs in all.
    for (const bool asMicrophone : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.audio.toStdString() + (asMicrophone ? " as the microphone track" : ""));
            // Written anew for each run, since the run before may have deleted some of them.
            for (const QString& p :
                 {ownRecording, workingFile, micWorkingFile, othersRecording, strayInRecordings})
                writeBytes(p, "audio");
            Meeting m = meetingAt(QStringLiteral("M"), QStringLiteral("2025-01-02T10:00:00Z"));
            if (asMicrophone) {
                // The main audio is a genuine working file here, so the meeting's own recording
                // goes whatever the microphone location says.
                m.audioFileURL = QUrl::fromLocalFile(workingFile);
                m.microphoneAudioFileURL = QUrl::fromLocalFile(row.audio);
            } else {
                m.audioFileURL = QUrl::fromLocalFile(row.audio);
            }
            ASSERT_TRUE(m_store.saveMeeting(m));
            m_store.deleteMeetingFiles(m, othersAudio);
            EXPECT_FALSE(QFile::exists(m_store.meetingFilePath(m.id)));
            // For the .m4a that was never written this holds in any case; what that row really
            // tests is whether the files with its stamp are gone, below.
            EXPECT_EQ(!QFileInfo(row.audio).exists(), row.removed);
            if (asMicrophone) {
                EXPECT_FALSE(QFile::exists(workingFile));
            }
            // Only what the meeting names goes, with the other files of the same recording
            // (its stamp): left behind, they would come back as a meeting at the next start.
            const bool ownRecordingDeleted = asMicrophone || row.removed;
            // With notes.json as the audio nothing of the recording is named, so both files stay.
            // With the unwritten .m4a as the audio both go, as they share its stamp.
            EXPECT_EQ(QFile::exists(micWorkingFile), !ownRecordingDeleted);
            EXPECT_EQ(QFile::exists(ownRecording), !ownRecordingDeleted);
            EXPECT_TRUE(QFile::exists(othersRecording));
            EXPECT_TRUE(QFile::exists(strayInRecordings));
        }
    }
    // The link and the direct path both led here in earlier runs, and the file outlasted them all.
    EXPECT_TRUE(QFile::exists(data() + QStringLiteral("/notes.json")));
}

// A file larger than any real one is refused unread, said so in the log, and left as it is.
struct OversizedCase
{
    const char* name;
    const char* relativePath; // below the data folder
};

class OversizedFileTest : public MeetingStoreTest, public ::testing::WithParamInterface<OversizedCase>
{
};

TEST_P(OversizedFileTest, IsRefusedUnreadAndLeftAlone)
{
    const QString path = data() + u'/' + QString::fromUtf8(GetParam().relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_store.meetingsDirectory();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte over the limit, so the file is refused for its size and not for what it holds.
        ASSERT_TRUE(file.resize(RecordJson::kMaxFileBytes + 1)); // sparse: no disk is used
    }
    test::LogCapture logs;
    // All three readers run in every case, though only one of them meets the large file; the other
    // two find nothing to read.
    m_store.migrateFromLegacyMeetingsJSON();
    EXPECT_TRUE(m_store.loadMeetings().isEmpty());
    EXPECT_FALSE(m_store.loadNotes().has_value());
    const QString reason = RecordJson::tooLargeText(RecordJson::kMaxFileBytes + 1);
    // The lines are joined because the wording around the reason depends on which reader refused
    // the file; only the reason itself is common.
    EXPECT_TRUE(logs.lines().join(u'\n').contains(reason)) << logs.lines().join(u'\n').toStdString();
    EXPECT_EQ(QFileInfo(path).size(), RecordJson::kMaxFileBytes + 1) << "the file is left as it is";
    // A notes file that was not read is never written over; other files are not the notes'.
    EXPECT_EQ(m_store.saveNotes({}), !path.endsWith(u"notes.json"));
    // Checked again after the save, as that is the call that could have replaced the file.
    EXPECT_EQ(QFileInfo(path).size(), RecordJson::kMaxFileBytes + 1);
}

INSTANTIATE_TEST_SUITE_P(Files, OversizedFileTest,
                         ::testing::Values(OversizedCase{"Meeting", "meetings/oversized.json"},
                                           OversizedCase{"Notes", "notes.json"},
                                           OversizedCase{"Legacy", "meetings.json"}),
                         [](const auto& info) { return std::string(info.param.name); });
