#include "MeetingStore.h"
#include "RecordIds.h"
#include "RecordJson.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

Meeting meetingAt(const QString& title, const QString& isoDate)
{
    Meeting m;
    m.title = title;
    m.date = QDateTime::fromString(isoDate, Qt::ISODate);
    m.duration = 60;
    return m;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MeetingStoreTest : public ::testing::Test {
protected:
    QString data() const { return m_root.path() + QStringLiteral("/Corvinta"); }
    QString documents() const { return m_root.path() + QStringLiteral("/Documents"); }
    QTemporaryDir m_root;
    MeetingStore m_store{data(), documents()};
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
    const QString corruptPath = dir + u'/' + uuidText(corruptId) + QStringLiteral(".json");
    writeBytes(corruptPath, "{ broken");
    writeBytes(dir + QStringLiteral("/b.JSON"), "{ broken");
    writeBytes(dir + QStringLiteral("/c.txt"), "{ broken");

    corvinta::test::LogCapture logs;
    const QList<Meeting> loaded = m_store.loadMeetings();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].title, QStringLiteral("Newer"));
    EXPECT_EQ(loaded[1].title, QStringLiteral("Older"));
    const QStringList lines = logs.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[AppState] Failed to load meeting ") + uuidText(corruptId) +
                                    QStringLiteral(".json: ")));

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
    EXPECT_TRUE(logs.contains(QStringLiteral("[AppState] Migrated 3 meeting(s) from legacy meetings.json")));
    EXPECT_FALSE(QFile::exists(data() + QStringLiteral("/meetings.json")));
    EXPECT_TRUE(QFile::exists(data() + QStringLiteral("/meetings.json.migrated")));
    QStringList titles;
    for (const Meeting& m : m_store.loadMeetings())
        titles << m.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A new")}));

    // A legacy file that reappears beside its migrated copy (a move that failed half way) is
    // not split again over the meetings' newer files.
    Meeting bChanged = b;
    bChanged.title = QStringLiteral("B edited");
    ASSERT_TRUE(m_store.saveMeeting(bChanged));
    writeBytes(data() + QStringLiteral("/meetings.json"), legacy);
    m_store.migrateFromLegacyMeetingsJSON();
    titles.clear();
    for (const Meeting& m : m_store.loadMeetings())
        titles << m.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("C"), QStringLiteral("B edited"), QStringLiteral("A new")}));
}

TEST_F(MeetingStoreTest, UndecodableLegacyFileStaysForTheNextStart)
{
    writeBytes(data() + QStringLiteral("/meetings.json"), "not json");
    corvinta::test::LogCapture logs;
    m_store.migrateFromLegacyMeetingsJSON();
    ASSERT_EQ(logs.lines().size(), 1);
    EXPECT_TRUE(logs.lines()[0].startsWith(QStringLiteral("[AppState] Legacy migration failed (non-fatal): ")));
    EXPECT_TRUE(QFile::exists(data() + QStringLiteral("/meetings.json")));
}

TEST_F(MeetingStoreTest, DeletionRemovesOnlyOwnFiles)
{
    const QString outside = m_root.path() + QStringLiteral("/elsewhere/precious.m4a");
    const QString inside = data() + QStringLiteral("/recordings/meeting_x.m4a");
    const QString copy = documents() + u'/' + uuidText(QUuid::createUuid()) + QStringLiteral("_Weekly Sync.m4a");
    const QString userFile = documents() + QStringLiteral("/Weekly Sync.m4a");
    for (const QString& p : {outside, inside, copy, userFile})
        writeBytes(p, "audio");

    struct Row {
        QString audio;
        bool removed;
    };
    for (const Row& row : {Row{outside, false}, Row{inside, true}, Row{copy, true}, Row{userFile, false}}) {
        Meeting m = meetingAt(QStringLiteral("M"), QStringLiteral("2025-01-01T10:00:00Z"));
        m.audioFileURL = QUrl::fromLocalFile(row.audio);
        MeetingScreenshot shot;
        shot.imageFileURL = QUrl::fromLocalFile(m_store.screenshotsDirectory(m.id) + QStringLiteral("/5.jpg"));
        writeBytes(shot.imageFileURL.toLocalFile(), "jpg");
        m.screenshots << shot;
        ASSERT_TRUE(m_store.saveMeeting(m));

        m_store.deleteMeetingFiles(m);
        EXPECT_FALSE(QFile::exists(m_store.meetingsDirectory() + u'/' + uuidText(m.id) + QStringLiteral(".json")));
        EXPECT_FALSE(QDir(data() + QStringLiteral("/screenshots/") + uuidText(m.id)).exists());
        EXPECT_EQ(!QFile::exists(row.audio), row.removed) << row.audio.toStdString();
    }
}

TEST_F(MeetingStoreTest, DeletionWithoutScreenshotsLeavesAFolderOfThatId)
{
    Meeting m = meetingAt(QStringLiteral("M"), QStringLiteral("2025-01-01T10:00:00Z"));
    const QString folder = m_store.screenshotsDirectory(m.id);
    writeBytes(folder + QStringLiteral("/1.jpg"), "jpg");
    m_store.deleteMeetingFiles(m);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/1.jpg")));
}

TEST_F(MeetingStoreTest, QuickNotesRoundTrip)
{
    EXPECT_FALSE(m_store.loadNotes().has_value());
    QuickNote note;
    note.text = QStringLiteral("Call Ana");
    note.date = QDateTime::fromString(QStringLiteral("2025-03-04T05:06:07Z"), Qt::ISODate);
    ASSERT_TRUE(m_store.saveNotes({note}));
    const auto loaded = m_store.loadNotes();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), 1);
    EXPECT_EQ(loaded->first(), note);
    EXPECT_FALSE(readBytes(data() + QStringLiteral("/notes.json")).contains('\n'));

    writeBytes(data() + QStringLiteral("/notes.json"), "[{]");
    corvinta::test::LogCapture logs;
    EXPECT_FALSE(m_store.loadNotes().has_value());
    ASSERT_EQ(logs.lines().size(), 1);
    EXPECT_TRUE(logs.lines()[0].startsWith(QStringLiteral("[AppState] Failed to load notes: ")));
}
