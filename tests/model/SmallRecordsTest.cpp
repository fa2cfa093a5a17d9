/*
 * Checks the small records (quick notes, speakers, user notes) and the id text they share: reading
 * one JSON object, writing it back, whole note files, equality with hashing, and fresh ids.
 * Reading and writing have to agree on which keys are required, since a note written without a
 * required key could not be read again.
 */
#include "QuickNote.h"
#include "RecordIds.h"
#include "RecordJson.h"
#include "RecordTestHelpers.h"
#include "Speaker.h"
#include "UserNote.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

struct QuickNoteCase
{
    const char* name;
    const char* json;
    bool reads;
    bool linked; // when it reads: has a meetingId
};

void PrintTo(const QuickNoteCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuickNoteRead : public ::testing::TestWithParam<QuickNoteCase>
{
};

// parseObject turns malformed JSON into an empty object, so a typo in a case's text would also end
// as a failed read; keep the failing cases one key away from a reading one.
TEST_P(QuickNoteRead, Reads)
{
    const RecordResult<QuickNote> note = QuickNote::fromJson(parseObject(GetParam().json));
    ASSERT_EQ(bool(note), GetParam().reads) << note.error().toStdString();
    if (note) {
        EXPECT_EQ(note->meetingId.has_value(), GetParam().linked);
    }
}

// A missing and a null meetingId both read as unlinked, but an empty string is a malformed id and
// fails the note. isPinned has no default, and the number 1 does not stand for true.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuickNoteRead,
    ::testing::Values(
        QuickNoteCase{
            "complete",
            R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":"call Bo","date":"2024-05-01T09:30:00Z",
                          "meetingId":"8F0C3A1E-5B2D-4C7A-9E41-0D6B2F9A7C33","isPinned":true})",
            true, true},
        QuickNoteCase{
            "without_meeting_reads_unlinked",
            R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":"call Bo","date":"2024-05-01T09:30:00Z",
                          "isPinned":false})",
            true, false},
        QuickNoteCase{
            "null_meeting_reads_unlinked",
            R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":"call Bo","date":"2024-05-01T09:30:00Z",
                          "meetingId":null,"isPinned":false})",
            true, false},
        QuickNoteCase{
            "without_is_pinned_fails",
            R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":"call Bo","date":"2024-05-01T09:30:00Z"})",
            false, false},
        QuickNoteCase{
            "is_pinned_as_number_fails",
            R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":"call Bo","date":"2024-05-01T09:30:00Z",
                          "isPinned":1})",
            false, false},
        QuickNoteCase{
            "malformed_meeting_id_fails",
            R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":"call Bo","date":"2024-05-01T09:30:00Z",
                          "meetingId":"","isPinned":false})",
            false, false},
        QuickNoteCase{
            "null_text_fails",
            R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":null,"date":"2024-05-01T09:30:00Z",
                          "isPinned":false})",
            false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An absent meetingId is left out rather than written as null, while a false isPinned is still
// written because reading requires that key.
TEST(QuickNoteWrite, UnlinkedNoteHasNoMeetingKey)
{
    QuickNote note;
    note.text = u"call Bo"_s;
    note.date = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
    const QJsonObject object = note.toJson().value();
    EXPECT_FALSE(object.contains(u"meetingId"));
    EXPECT_EQ(object.value(u"isPinned"), QJsonValue(false));
    note.meetingId = QUuid::createUuid();
    EXPECT_EQ(note.toJson()->value(u"meetingId").toString(), uuidText(*note.meetingId));
}

TEST(QuickNotesFile, CompactArrayRoundTripInOrder)
{
    QList<QuickNote> notes;
    // The notes differ in text and day, only the second is pinned and only the third is linked, so
    // a swapped order or a lost field breaks the comparison at the end.
    for (int i = 0; i < 3; ++i) {
        QuickNote note;
        note.text = u"note "_s + QString::number(i);
        note.date = QDateTime(QDate(2024, 5, 1 + i), QTime(9, 30), Qt::UTC);
        note.isPinned = i == 1;
        if (i == 2)
            note.meetingId = QUuid::createUuid();
        notes.append(note);
    }
    const RecordResult<QByteArray> bytes = RecordJson::encodeQuickNotes(notes);
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(bytes->contains('\n'));
    EXPECT_TRUE(bytes->startsWith('['));
    const RecordResult<QList<QuickNote>> read = RecordJson::decodeQuickNotes(*bytes);
    ASSERT_TRUE(read) << read.error().toStdString();
    EXPECT_EQ(*read, notes);
}

// The second note lacks isPinned. One bad entry refuses the whole list, and the error names its
// zero-based position before the reason; an object instead of an array is refused too.
TEST(QuickNotesFile, OneBadNoteFailsTheFile)
{
    const RecordResult<QList<QuickNote>> read = RecordJson::decodeQuickNotes(QByteArray(
        R"([{"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","text":"a","date":"2024-05-01T09:30:00Z","isPinned":false},
            {"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3302","text":"b","date":"2024-05-01T09:30:00Z"}])"));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), u"[1]: key \"isPinned\" is missing"_s);
    EXPECT_FALSE(RecordJson::decodeQuickNotes(QByteArray("{}")));
}

TEST(RecordEquality, SpeakerComparesAllThreeFields)
{
    Speaker a;
    a.label = u"Speaker 1"_s;
    Speaker b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.colorIndex = 1;
    EXPECT_NE(a, b);
    // Built on a's id with the default colour index, so only the label tells c from a.
    Speaker c(a.id);
    c.label = u"Speaker 2"_s;
    EXPECT_NE(a, c);
    EXPECT_NE(a, Speaker()); // a fresh id
    // The duplicate a collapses, which needs equal values to hash alike; b stays because its
    // colour index differs.
    EXPECT_EQ(QSet<Speaker>({a, a, b}).size(), 2);
}

TEST(RecordEquality, UserNoteComparesAllThreeFields)
{
    UserNote a;
    a.text = u"x"_s;
    a.timestamp = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
    UserNote b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.timestamp = b.timestamp.addSecs(1);
    EXPECT_NE(a, b);
    b = a;
    b.text = u"y"_s;
    EXPECT_NE(a, b);
}

// An optional holding the all-zero id is not the same as no id, and the hashes have to differ as
// well, which is stricter than what a hash container needs.
TEST(RecordEquality, QuickNoteMeetingIdAbsentOnlyEqualsAbsent)
{
    QuickNote a;
    a.text = u"x"_s;
    a.date = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
    QuickNote b = a;
    EXPECT_EQ(a, b); // both absent
    EXPECT_EQ(qHash(a), qHash(b));
    b.meetingId = QUuid(); // present, the all-zero id
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
    a.meetingId = QUuid();
    EXPECT_EQ(a, b);
    b.isPinned = true;
    EXPECT_NE(a, b);
}

// The text form is upper case without braces: 32 hex digits and 4 hyphens make 36 characters.
// Lower case is accepted and comes back as upper case, while braces, which QUuid's own parser
// would take, and an empty text are refused.
TEST(RecordIds, FreshIdsAndTheirText)
{
    EXPECT_NE(Speaker().id, Speaker().id);
    EXPECT_NE(QuickNote().id, QuickNote().id);
    const QString text = uuidText(QUuid::createUuid());
    EXPECT_EQ(text.size(), 36);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_EQ(uuidText(*parseUuidText(text.toLower())), text);
    EXPECT_FALSE(parseUuidText(u"{"_s + text + u"}"_s));
    EXPECT_FALSE(parseUuidText(QString()));
}

} // namespace
