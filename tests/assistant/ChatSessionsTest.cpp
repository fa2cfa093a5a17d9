/*
 * Tests how OrblyAgentService keeps chat sessions in memory and in orbly_sessions.json. A scripted
 * runtime answers each question with "Hello", and a shared clock supplies the time. Constructing a
 * service reads the file, so a second service over the same directory plays a restart; tests
 * either let one service write the file or prepare it with chatjson::encodeSessions. Sending a
 * question or deleting a session writes the file, while creating a session does not. A file that
 * breaks the strict form is moved aside whole, and the service starts empty.
 */
#include "AssistantTestSupport.h"
#include "OrblyAgentService.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;
using corvinta::test::fixedCalendar;
using corvinta::test::fixedNow;

namespace {

// A missing file and an empty one both give empty bytes, so tests that must tell them apart ask
// QFile::exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Makes a session created one minute before its last update. Messages alternate from the user's,
// so index 1 is the assistant's, and all carry updatedAt as their time. With zero messages the
// session is empty.
ConversationSession storedSession(const QString& title, const QDateTime& updatedAt, int messages = 1)
{
    ConversationSession session;
    session.id = QUuid::createUuid();
    session.title = title;
    session.createdAt = updatedAt.addSecs(-60);
    session.updatedAt = updatedAt;
    for (int i = 0; i < messages; ++i)
        session.messages.append(
            OrblyMessage::make(i % 2 ? OrblyMessage::Role::Assistant : OrblyMessage::Role::User,
                               QStringLiteral("message %1").arg(i), {}, updatedAt));
    return session;
}

// Returns a set so that a comparison demands exactly these keys, in whatever order they come.
QSet<QString> keysOf(const QJsonObject& object)
{
    const QStringList keys = object.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

} // namespace

class ChatSessions : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running without a usable directory.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::unique_ptr<OrblyAgentService> makeService()
    {
        UserCalendar calendar = fixedCalendar();
        // Captures the shared pointer by value: the service sees later changes of *m_clock, and
        // the clock lives as long as the callback.
        calendar.now = [clock = m_clock] { return *clock; };
        return std::make_unique<OrblyAgentService>(m_runtime, m_dir.path(), OrblyTimings{}, calendar);
    }
    void ask(OrblyAgentService& service, const QString& question)
    {
        // Runs the event loop until the answer is complete, so the caller can check the
        // conversation and the file straight away.
        QCoro::waitFor(service.send(question, {}, nullptr));
    }
    void advance(int seconds) { *m_clock = m_clock->addSecs(seconds); }
    QString filePath() const { return m_dir.filePath(QStringLiteral("orbly_sessions.json")); }
    QJsonArray fileArray() const { return QJsonDocument::fromJson(readFile(filePath())).array(); }

    QTemporaryDir m_dir;
    // The extra 250 ms make it visible that the file keeps whole seconds while memory does not
    // have to.
    std::shared_ptr<QDateTime> m_clock = std::make_shared<QDateTime>(fixedNow().addMSecs(250));
    std::shared_ptr<test::ScriptedRuntime> m_runtime = std::make_shared<test::ScriptedRuntime>();
};

TEST_F(ChatSessions, FirstQuestionMakesATitledActiveSessionAndWritesTheFileInItsForm)
{
    auto service = makeService();
    EXPECT_TRUE(service->sessions().isEmpty());
    EXPECT_TRUE(service->activeSessionId().isNull());
    // Starting with no history must not create a file.
    EXPECT_FALSE(QFile::exists(filePath()));

    ask(*service, QStringLiteral("What did we decide?"));
    ASSERT_EQ(service->sessions().size(), 1);
    const ConversationSession session = service->sessions().first();
    EXPECT_EQ(service->activeSessionId(), session.id);
    EXPECT_EQ(session.title, QStringLiteral("What did we decide?"));
    ASSERT_EQ(service->conversation().size(), 2);
    EXPECT_EQ(service->conversation()[0].role, OrblyMessage::Role::User);
    EXPECT_EQ(service->conversation()[1].content, QStringLiteral("Hello"));

    const QByteArray bytes = readFile(filePath());
    EXPECT_FALSE(bytes.contains('\n')); // compact
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject object = array[0].toObject();
    EXPECT_EQ(keysOf(object),
              (QSet<QString>{QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("messages"),
                             QStringLiteral("createdAt"), QStringLiteral("updatedAt")}));
    // Ids are written in upper case without braces. The reader also takes lower case but refuses
    // braces.
    EXPECT_EQ(object[u"id"].toString(), session.id.toString(QUuid::WithoutBraces).toUpper());
    // 15:00 in a zone one hour east of UTC, the quarter second dropped.
    EXPECT_EQ(object[u"createdAt"].toString(), QStringLiteral("2026-12-16T14:00:00Z"));
    const QJsonObject message = object[u"messages"].toArray()[0].toObject();
    EXPECT_EQ(keysOf(message),
              (QSet<QString>{QStringLiteral("id"), QStringLiteral("role"), QStringLiteral("content"),
                             QStringLiteral("sources"), QStringLiteral("timestamp")}));
    EXPECT_EQ(message[u"role"].toString(), QStringLiteral("user"));
    // Written even when there are no sources, because the reader refuses a message that lacks this
    // key.
    EXPECT_TRUE(message[u"sources"].isArray());
}

TEST_F(ChatSessions, CitationsRoundTripThroughTheFile)
{
    ConversationSession session = storedSession(QStringLiteral("Cited"), fixedNow(), 2);
    SourceCitation citation;
    citation.id = QUuid::createUuid();
    citation.meetingId = QUuid::createUuid();
    citation.meetingTitle = QStringLiteral("Weekly sync");
    citation.meetingDate = QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0), Qt::UTC);
    citation.excerpt = QStringLiteral("We shipped.");
    // 17.25 is exact in binary, so it can be compared for equality after the trip through JSON.
    citation.score = 17.25;
    session.messages[1].sources = {citation};
    writeFile(filePath(), chatjson::encodeSessions({session}));

    const QJsonObject stored =
        fileArray()[0].toObject()[u"messages"].toArray()[1].toObject()[u"sources"].toArray()[0].toObject();
    EXPECT_EQ(stored[u"meetingDate"].toString(), QStringLiteral("2026-12-14T09:30:00Z"));
    EXPECT_EQ(stored[u"score"].toDouble(), 17.25);

    auto service = makeService();
    ASSERT_EQ(service->sessions().size(), 1);
    EXPECT_EQ(service->sessions()[0].messages[1].sources, QList<SourceCitation>{citation});
}

// Up to 52 characters the title is the question itself; from 53 on it is the first 49 characters
// and an ellipsis. The family emoji counts as one although it takes eight UTF-16 units: 48
// letters, the emoji and "bcd" make 52 and stay whole, and one more letter cuts after the emoji.
// With 49 letters in front, the emoji falls away entirely instead of being split. Spaces and line
// breaks stay as typed.
TEST_F(ChatSessions, TitlesCountCharactersAndCutAt53)
{
    const QString family = QStringLiteral("👨‍👩‍👧"); // one character
    struct Row
    {
        QString question;
        QString title;
    };
    const QString fiftyTwo = QString(48, u'a') + family + QStringLiteral("bcd");              // 52
    const QString fiftyThree = QString(48, u'a') + family + QStringLiteral("bcde");           // 53
    const QString emojiAfterCut = QString(49, u'a') + family + QStringLiteral(" next words"); // 61
    const QString withBreaks = QStringLiteral(" Two\nlines ");
    for (const Row& row : {Row{fiftyTwo, fiftyTwo}, Row{fiftyThree, QString(48, u'a') + family + u'…'},
                           Row{emojiAfterCut, QString(49, u'a') + u'…'}, Row{withBreaks, withBreaks}}) {
        auto service = makeService();
        // The rows share one file, so later services load the earlier sessions. A new session
        // gives this question an untitled one to name and puts it first.
        service->createNewSession();
        ask(*service, row.question);
        EXPECT_EQ(service->sessions().first().title, row.title) << row.question.toStdString();
    }
}

TEST_F(ChatSessions, AnAssistantMessageFirstLeavesTheTitleToTheNextQuestion)
{
    ConversationSession session = storedSession(QString(), fixedNow(), 0);
    session.messages.append(
        OrblyMessage::make(OrblyMessage::Role::Assistant, QStringLiteral("Earlier answer"), {}, fixedNow()));
    writeFile(filePath(), chatjson::encodeSessions({session}));
    auto service = makeService();
    // The service makes the stored session active at start, so the next question continues it.
    ASSERT_EQ(service->activeSessionId(), session.id);
    EXPECT_EQ(service->sessions().first().title, QString());
    ask(*service, QStringLiteral("Follow-up"));
    EXPECT_EQ(service->sessions().first().title, QStringLiteral("Follow-up"));
    // The earlier answer, the follow-up and its reply.
    EXPECT_EQ(service->sessions().first().messages.size(), 3);
}

TEST_F(ChatSessions, ThirtySessionsAtMostAfterAnAppend)
{
    QList<ConversationSession> stored;
    // S0 is one hour old and S29 thirty hours, so a higher number means an older session.
    for (int i = 0; i < 30; ++i)
        stored.append(storedSession(QStringLiteral("S%1").arg(i), fixedNow().addSecs(-3600 * (i + 1))));
    writeFile(filePath(), chatjson::encodeSessions(stored));
    auto service = makeService();
    ASSERT_EQ(service->sessions().size(), 30);

    service->createNewSession();
    service->createNewSession();
    EXPECT_EQ(service->sessions().size(), 32); // creating does not cap
    // Goes to the session created last, which is active. The list then holds 32 entries, and the
    // cap drops the two at the end, S28 and S29. The other new session survives although it is
    // empty.
    ask(*service, QStringLiteral("New question"));
    ASSERT_EQ(service->sessions().size(), 30);
    EXPECT_EQ(service->sessions().first().title, QStringLiteral("New question"));
    const QJsonArray array = fileArray();
    ASSERT_EQ(array.size(), 30);
    QStringList titles;
    for (const QJsonValue& value : array)
        titles.append(value.toObject()[u"title"].toString());
    EXPECT_EQ(titles.first(), QStringLiteral("New question"));
    EXPECT_EQ(titles[1], QString()); // the other new, empty session
    EXPECT_EQ(titles.last(), QStringLiteral("S27"));
    EXPECT_FALSE(titles.contains(QStringLiteral("S28")));
    EXPECT_FALSE(titles.contains(QStringLiteral("S29")));
}

TEST_F(ChatSessions, DeletingSessions)
{
    const ConversationSession newest = storedSession(QStringLiteral("newest"), fixedNow());
    const ConversationSession middle = storedSession(QStringLiteral("middle"), fixedNow().addSecs(-60));
    const ConversationSession oldest = storedSession(QStringLiteral("oldest"), fixedNow().addSecs(-120));
    // Written out of order, so finding the newest active at start shows that loading sorts by
    // updatedAt and does not rely on the file.
    writeFile(filePath(), chatjson::encodeSessions({oldest, newest, middle}));
    auto service = makeService();
    ASSERT_EQ(service->activeSessionId(), newest.id);

    // An inactive session: the active one stays.
    service->deleteSession(middle.id);
    EXPECT_EQ(service->activeSessionId(), newest.id);
    EXPECT_EQ(fileArray().size(), 2);

    // The active session: the most recently updated remaining one becomes active.
    service->loadSession(oldest.id);
    service->deleteSession(newest.id);
    EXPECT_EQ(service->activeSessionId(), oldest.id);
    service->loadSession(oldest.id);
    service->deleteSession(oldest.id);
    EXPECT_TRUE(service->activeSessionId().isNull());
    EXPECT_TRUE(service->conversation().isEmpty());
    // Deleting the last session leaves an empty array in the file instead of removing it.
    EXPECT_EQ(readFile(filePath()), QByteArray("[]"));

    // An unknown id still writes the file.
    QFile::remove(filePath());
    service->deleteSession(QUuid::createUuid());
    EXPECT_EQ(readFile(filePath()), QByteArray("[]"));
}

TEST_F(ChatSessions, NewSessionsReachTheFileWithTheNextWrite)
{
    auto service = makeService();
    service->createNewSession();
    const QUuid first = service->activeSessionId();
    service->createNewSession();
    const QUuid second = service->activeSessionId();
    EXPECT_NE(first, second);
    ASSERT_EQ(service->sessions().size(), 2);
    // A new session goes to the front of the list.
    EXPECT_EQ(service->sessions()[0].id, second);
    EXPECT_EQ(service->sessions()[1].id, first);
    EXPECT_FALSE(QFile::exists(filePath()));
    // Deleting an unknown id changes no session but still saves, which makes it a plain way to
    // force a write here.
    service->deleteSession(QUuid::createUuid());
    const QJsonArray array = fileArray();
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[0].toObject()[u"title"].toString(), QString());
    EXPECT_EQ(array[1].toObject()[u"title"].toString(), QString());
}

TEST_F(ChatSessions, LoadingAnUnknownSessionChangesNothing)
{
    writeFile(filePath(), chatjson::encodeSessions({storedSession(QStringLiteral("only"), fixedNow())}));
    auto service = makeService();
    const QUuid active = service->activeSessionId();
    // The spies are attached after the service has loaded its file, so they count just what
    // loadSession emits.
    QSignalSpy activeSpy(service.get(), &OrblyAgentService::activeSessionIdChanged);
    QSignalSpy streamingSpy(service.get(), &OrblyAgentService::streamingResponseChanged);
    QSignalSpy sessionsSpy(service.get(), &OrblyAgentService::sessionsChanged);
    service->loadSession(QUuid::createUuid());
    EXPECT_EQ(service->activeSessionId(), active);
    EXPECT_EQ(activeSpy.count(), 0);
    EXPECT_EQ(streamingSpy.count(), 0);
    EXPECT_EQ(sessionsSpy.count(), 0);
}

TEST_F(ChatSessions, AfterARestartDatesAreWholeSecondsAndTiesKeepFileOrder)
{
    {
        auto service = makeService();
        ask(*service, QStringLiteral("one"));
        service->createNewSession();
        ask(*service, QStringLiteral("two")); // same clock: equal updatedAt
    }
    const QJsonArray written = fileArray();
    ASSERT_EQ(written.size(), 2);
    // The session created last is written first even though both have the same time.
    EXPECT_EQ(written[0].toObject()[u"title"].toString(), QStringLiteral("two"));

    auto reopened = makeService();
    ASSERT_EQ(reopened->sessions().size(), 2);
    // With equal times the order of the file has to survive the sort, so that sort must be stable.
    EXPECT_EQ(reopened->sessions()[0].title, QStringLiteral("two"));
    EXPECT_EQ(reopened->sessions()[1].title, QStringLiteral("one"));
    EXPECT_EQ(reopened->activeSessionId(), reopened->sessions()[0].id);
    for (const ConversationSession& session : reopened->sessions()) {
        // The clock stood at 250 ms; the fraction was lost on writing, so the reopened values are
        // whole seconds.
        EXPECT_EQ(session.updatedAt.time().msec(), 0);
        EXPECT_EQ(session.createdAt.time().msec(), 0);
        for (const OrblyMessage& message : session.messages)
            EXPECT_EQ(message.timestamp.time().msec(), 0);
    }
    // The newer one sorts first when the times differ, whatever the file order.
    QList<ConversationSession> sessions = reopened->sessions();
    // "one" stays second in the file but is now five seconds newer, so it must come first after
    // loading.
    sessions[1].updatedAt = sessions[1].updatedAt.addSecs(5);
    writeFile(filePath(), chatjson::encodeSessions(sessions));
    EXPECT_EQ(makeService()->sessions()[0].title, QStringLiteral("one"));
}

// ---- strict reading ----

struct FileCase
{
    const char* name;
    // Alters the encoded session and its first message before they are written.
    std::function<void(QJsonObject& session, QJsonObject& message)> change;
    bool readable;
};

// Combines the ChatSessions fixture with a parameter; WithParamInterface adds GetParam() without
// bringing in a second Test base.
class SessionsFileReading : public ChatSessions, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(SessionsFileReading, StrictFormOrTheWholeFileIsSetAside)
{
    ConversationSession session = storedSession(QStringLiteral("kept"), fixedNow(), 2);
    // Starts from the encoder's own output, so the case's change is the single difference from a
    // readable file.
    QJsonObject object = QJsonDocument::fromJson(chatjson::encodeSessions({session})).array()[0].toObject();
    QJsonArray messages = object[u"messages"].toArray();
    QJsonObject message = messages[0].toObject();
    GetParam().change(object, message);
    // QJsonArray and QJsonObject hold values, not references, so the changed message must be put
    // back into the array and the array into the session. The array goes in last, so a case that
    // replaced the session's "messages" would be overwritten.
    messages[0] = message;
    object[u"messages"] = messages;
    const QByteArray bytes = QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact);
    writeFile(filePath(), bytes);

    auto service = makeService();
    if (GetParam().readable) {
        ASSERT_EQ(service->sessions().size(), 1);
        EXPECT_EQ(service->sessions()[0].id, session.id);
        return;
    }
    EXPECT_TRUE(service->sessions().isEmpty());
    EXPECT_TRUE(service->activeSessionId().isNull());
    // The unreadable file is kept aside, untouched, before anything writes a new one.
    EXPECT_FALSE(QFile::exists(filePath()));
    // One bad field costs the whole file, not just its session, and the copy is byte for byte what
    // was there.
    EXPECT_EQ(readFile(filePath() + QStringLiteral(".corrupt")), bytes);
    ask(*service, QStringLiteral("After"));
    // The new file holds the new session alone; nothing is recovered from the file set aside.
    EXPECT_EQ(fileArray().size(), 1);
    EXPECT_EQ(readFile(filePath() + QStringLiteral(".corrupt")), bytes);
}

// Unknown keys and lower-case ids are accepted. Missing keys, wrong types, null and unknown roles
// are not, at whatever depth they occur. Dates need the Z form with whole seconds: a fraction, a
// missing zone or 30 February is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionsFileReading,
    ::testing::Values(
        FileCase{"valid", [](QJsonObject&, QJsonObject&) {}, true},
        FileCase{"unknownKeysIgnored", [](QJsonObject& s, QJsonObject&) { s[u"extra"] = 1; }, true},
        FileCase{"lowerCaseUuid",
                 [](QJsonObject& s, QJsonObject&) { s[u"id"] = s[u"id"].toString().toLower(); }, true},
        FileCase{"offsetDate",
                 [](QJsonObject& s, QJsonObject&) {
                     // The same instant as 14:00:00Z, yet refused: the form counts, not just the
                     // time it names.
                     s[u"createdAt"] = QStringLiteral("2026-12-16T15:00:00+01:00");
                 },
                 false},
        FileCase{
            "invalidDay",
            [](QJsonObject& s, QJsonObject&) { s[u"createdAt"] = QStringLiteral("2026-02-30T15:00:00Z"); },
            false},
        FileCase{"messageWithoutSources", [](QJsonObject&, QJsonObject& m) { m.remove(u"sources"); }, false},
        FileCase{"sessionWithoutTitle", [](QJsonObject& s, QJsonObject&) { s.remove(u"title"); }, false},
        FileCase{"unknownRole", [](QJsonObject&, QJsonObject& m) { m[u"role"] = QStringLiteral("system"); },
                 false},
        FileCase{"titleNotAString", [](QJsonObject& s, QJsonObject&) { s[u"title"] = 3; }, false},
        FileCase{"nullContent", [](QJsonObject&, QJsonObject& m) { m[u"content"] = QJsonValue::Null; },
                 false},
        FileCase{
            "fractionalSeconds",
            [](QJsonObject& s, QJsonObject&) { s[u"updatedAt"] = QStringLiteral("2026-12-16T14:00:00.5Z"); },
            false},
        FileCase{
            "dateWithoutZone",
            [](QJsonObject&, QJsonObject& m) { m[u"timestamp"] = QStringLiteral("2026-12-16T14:00:00"); },
            false},
        FileCase{"bracedUuid",
                 [](QJsonObject& s, QJsonObject&) { s[u"id"] = u'{' + s[u"id"].toString() + u'}'; }, false},
        FileCase{"citationWithStringScore",
                 [](QJsonObject&, QJsonObject& m) {
                     // The citation is complete and well formed except for its score, a string
                     // where a number is required.
                     m[u"sources"] = QJsonArray{QJsonObject{
                         {QStringLiteral("id"), QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DA")},
                         {QStringLiteral("meetingId"),
                          QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DB")},
                         {QStringLiteral("meetingTitle"), QStringLiteral("T")},
                         {QStringLiteral("meetingDate"), QStringLiteral("2026-12-16T14:00:00Z")},
                         {QStringLiteral("excerpt"), QString()},
                         {QStringLiteral("score"), QStringLiteral("1")}}};
                 },
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatSessions, NotJsonIsSetAsideAndASecondBadFileGetsItsOwnName)
{
    writeFile(filePath(), QByteArray("{not json"));
    // Constructing the service is enough to set the file aside, so the result is not kept.
    makeService();
    EXPECT_EQ(readFile(filePath() + QStringLiteral(".corrupt")), QByteArray("{not json"));
    // Valid JSON this time, but an object where the array of sessions is expected.
    writeFile(filePath(), QByteArray("{\"an\":\"object\"}"));
    makeService();
    // The second bad file takes the suffix .corrupt.2, so the first copy is not overwritten.
    EXPECT_EQ(readFile(filePath() + QStringLiteral(".corrupt")), QByteArray("{not json"));
    EXPECT_EQ(readFile(filePath() + QStringLiteral(".corrupt.2")), QByteArray("{\"an\":\"object\"}"));
}

// ---- dates the reader can take back ----

struct ClockCase
{
    const char* name;
    QDateTime clock;
    QDateTime stored; // what the next start reads
};

class SessionsFileDates : public ChatSessions, public ::testing::WithParamInterface<ClockCase>
{
};

// Writes a session under the case's clock, then reads it with a new service. A date that the
// strict reader refused would lose the whole history, so every clock value must come out in a
// readable form.
TEST_P(SessionsFileDates, EveryDateWrittenIsReadAfterARestart)
{
    *m_clock = GetParam().clock;
    {
        auto service = makeService();
        ask(*service, QStringLiteral("kept"));
    }
    auto reopened = makeService();
    ASSERT_EQ(reopened->sessions().size(), 1);
    // No file set aside means that the reader accepted what the first service wrote.
    EXPECT_FALSE(QFile::exists(filePath() + QStringLiteral(".corrupt")));
    const ConversationSession session = reopened->sessions().first();
    EXPECT_EQ(session.title, QStringLiteral("kept"));
    // The session was created and last updated under the same clock value, so both dates have the
    // same expected result.
    EXPECT_EQ(session.updatedAt, GetParam().stored);
    EXPECT_EQ(session.createdAt, GetParam().stored);
    ASSERT_EQ(session.messages.size(), 2);
    EXPECT_EQ(session.messages[0].timestamp, GetParam().stored);
}

// Dates within years 1 to 9999 come back unchanged. Beyond that they are held to the nearest end:
// year 12026 becomes the last second of 9999, and year -40 becomes the first second of year 1. An
// invalid clock is stored as the Unix epoch.
INSTANTIATE_TEST_SUITE_P(
    Clocks, SessionsFileDates,
    ::testing::Values(ClockCase{"ordinary", QDateTime(QDate(2026, 12, 16), QTime(14, 0, 5), Qt::UTC),
                                QDateTime(QDate(2026, 12, 16), QTime(14, 0, 5), Qt::UTC)},
                      ClockCase{"lastSecondOfYear9999",
                                QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC),
                                QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)},
                      ClockCase{"pastYear9999", QDateTime(QDate(12026, 3, 1), QTime(8, 0), Qt::UTC),
                                QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)},
                      ClockCase{"beforeYear1", QDateTime(QDate(-40, 3, 1), QTime(8, 0), Qt::UTC),
                                QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)},
                      ClockCase{"invalid", QDateTime(), QDateTime::fromSecsSinceEpoch(0, Qt::UTC)}),
    [](const auto& info) { return std::string(info.param.name); });
