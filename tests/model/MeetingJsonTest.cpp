/*
 * Checks the conversion of a meeting to and from JSON, both as an object through Meeting::fromJson
 * and toJson and as whole-file bytes through RecordJson. Table-driven reading tests take a fresh
 * copy of a complete meeting object, let the row's function change it, and then expect either a
 * named error or a meeting that passes the row's check. The writing tests go the other way: they
 * build a Meeting in memory, encode it, and compare the output, the re-read meeting or the error
 * text. Failure rows match a fragment of the message, so the wording and the element paths in
 * errors are part of what is held fixed here.
 */
#include "Meeting.h"
#include "RecordIds.h"
#include "RecordJson.h"
#include "RecordTestHelpers.h"

#include <QJsonArray>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace corvinta;

namespace {

// Both ids repeat values from the JSON literals below and must change together with them. They are
// upper-case because the comparisons are case-sensitive and the tests expect ids to come out as
// upper-case text.
const char* const kMeetingId = "8F0C3A1E-5B2D-4C7A-9E41-0D6B2F9A7C33";
const char* const kSpeakerId = "1B9D6BCD-BBFD-4B2D-9B5D-AB8DFBBD4BED";

// A meeting file holding every key, as the application writes one.
QJsonObject completeMeeting()
{
    // The table rows rely on the shape of this object: segment 0 has a speakerId, segment 1 has
    // none, and speakers, screenshots and userNotes each have an element at index 0. The times are
    // mostly values a double-based reader must not truncate, such as 1805.5 and 65.2.
    return parseObject(R"({
      "id": "8F0C3A1E-5B2D-4C7A-9E41-0D6B2F9A7C33",
      "title": "Weekly sync",
      "date": "2024-05-01T09:30:00Z",
      "duration": 1805.5,
      "audioFileURL": "file:///home/ada/.local/share/Corvinta/recordings/meeting_2024-05-01T09-00-00Z.m4a",
      "transcriptSegments": [
        {"id": "C56A4180-65AA-42EC-A945-5FD21DEC0538", "text": "good", "startTime": 0, "endTime": 1.5,
         "speakerId": "1B9D6BCD-BBFD-4B2D-9B5D-AB8DFBBD4BED", "confidence": 0.93},
        {"id": "3F2504E0-4F89-41D3-9A0C-0305E82C3301", "text": "morning", "startTime": 1.5, "endTime": 2.25,
         "confidence": 0.5}
      ],
      "summary": "## Decisions Made\n- Ship it",
      "briefSummary": "The team agreed to ship.",
      "speakers": [{"id": "1B9D6BCD-BBFD-4B2D-9B5D-AB8DFBBD4BED", "label": "Speaker 1", "colorIndex": 0}],
      "screenshots": [{"id": "E3B0C442-98FC-4C14-9AFB-F4C8996FB924", "timestamp": 65.2,
                       "imageFileURL": "file:///home/ada/.local/share/Corvinta/screenshots/8F0C3A1E-5B2D-4C7A-9E41-0D6B2F9A7C33/65.jpg"}],
      "visualWalk": "# A walk\n\nText",
      "userNotes": [{"id": "9B2E5D10-0C1F-4F5E-8A77-51A3C2D4E6F8", "text": "ask about budget",
                     "timestamp": "2024-05-01T09:10:00Z"}]
    })");
}

QJsonObject minimalMeeting()
{
    // Holds just the four required keys. Taking any of them away makes the read fail, as the
    // missing_ rows of the failure table show.
    return parseObject(R"({"id": "8F0C3A1E-5B2D-4C7A-9E41-0D6B2F9A7C33", "title": "Weekly sync",
                           "date": "2024-05-01T09:30:00Z", "duration": 1800})");
}

// Changes one element of one list of a meeting object.
void editElement(QJsonObject& meeting, const char* list, int index,
                 const std::function<void(QJsonObject&)>& edit)
{
    // QJsonObject::value and QJsonArray::at hand back copies, so the edit works on a detached
    // element. It reaches the meeting only through the two write-backs below: element into array,
    // then array into object.
    QJsonArray array = meeting.value(QString::fromLatin1(list)).toArray();
    QJsonObject element = array.at(index).toObject();
    edit(element);
    // The index must already exist in the list, since the subscript operator does not extend a
    // QJsonArray.
    array[index] = element;
    meeting.insert(QString::fromLatin1(list), array);
}

// Replaces the value when the key exists and adds the key otherwise. Passing QJsonValue::Null
// stores an explicit null, which is a different input from a key taken out with removeKey: a
// required title gives "is null" in one case and "is missing" in the other.
void setKey(QJsonObject& object, const char* key, const QJsonValue& value)
{
    object.insert(QString::fromLatin1(key), value);
}

// Removing a key that is not there does nothing, so a misspelt key in a row would leave the
// meeting readable and the row would fail.
void removeKey(QJsonObject& object, const char* key)
{
    object.remove(QString::fromLatin1(key));
}

// ---------------------------------------------------------------------------------------------
// Files that must fail to read, each a small change of a complete meeting file.

struct BadMeetingCase
{
    // Becomes the last part of the generated test name, so it must be unique within its table and
    // use only letters, digits and underscores.
    const char* name;
    // Receives an object built for this row alone, so a change in one row cannot reach another.
    std::function<void(QJsonObject&)> edit;
    const char* errorMentions; // the error text names the key at fault
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// struct would be shown as a dump of raw bytes.
void PrintTo(const BadMeetingCase& c, std::ostream* os)
{
    *os << c.name;
}

// Carries no state of its own; it ties the test body to the type of row it takes.
class MeetingReadFailure : public ::testing::TestWithParam<BadMeetingCase>
{
};

// One bad value, even deep inside a list element, must fail the read as a whole instead of
// yielding a meeting with that part dropped. The unedited object is known to read from
// CompleteFileReadsEveryField, so a failure here comes from the row's edit.
TEST_P(MeetingReadFailure, FailsTheWholeMeeting)
{
    QJsonObject object = completeMeeting();
    GetParam().edit(object);
    const RecordResult<Meeting> meeting = Meeting::fromJson(object);
    // The changed object is printed if the read succeeds by mistake, which shows at once what was
    // accepted.
    ASSERT_FALSE(meeting) << jsonText(object).toStdString();
    // Looks for a fragment, not the full message, so a row may quote only the key and leave the
    // wording open, as "\"date\"" does.
    EXPECT_TRUE(meeting.error().contains(QString::fromUtf8(GetParam().errorMentions)))
        << meeting.error().toStdString();
}

// The id rows accept only the plain hyphenated form: braces, missing hyphens and a final G are
// each refused. The date rows need a T separator, a zone, a real calendar day and nothing after
// the zone, so 2024-02-30 fails although its shape is right. Faults inside a list are reported
// with the list name and a zero-based index before the key. The closing lambda turns each row's
// name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingReadFailure,
    ::testing::Values(
        BadMeetingCase{"missing_id", [](QJsonObject& m) { removeKey(m, "id"); }, "\"id\" is missing"},
        BadMeetingCase{"missing_title", [](QJsonObject& m) { removeKey(m, "title"); },
                       "\"title\" is missing"},
        BadMeetingCase{"missing_date", [](QJsonObject& m) { removeKey(m, "date"); }, "\"date\" is missing"},
        BadMeetingCase{"missing_duration", [](QJsonObject& m) { removeKey(m, "duration"); },
                       "\"duration\" is missing"},
        BadMeetingCase{"null_title", [](QJsonObject& m) { setKey(m, "title", QJsonValue::Null); },
                       "\"title\" is null"},
        BadMeetingCase{"null_id", [](QJsonObject& m) { setKey(m, "id", QJsonValue::Null); }, "\"id\""},
        BadMeetingCase{"duration_as_text",
                       [](QJsonObject& m) { setKey(m, "duration", QStringLiteral("1800")); },
                       "\"duration\" is not a number"},
        BadMeetingCase{"title_as_number", [](QJsonObject& m) { setKey(m, "title", 5); }, "\"title\""},
        BadMeetingCase{"malformed_uuid",
                       [](QJsonObject& m) { setKey(m, "id", QStringLiteral("not-a-uuid")); },
                       "\"id\" is not a UUID"},
        BadMeetingCase{
            "uuid_in_braces",
            [](QJsonObject& m) { setKey(m, "id", QStringLiteral("{8F0C3A1E-5B2D-4C7A-9E41-0D6B2F9A7C33}")); },
            "\"id\" is not a UUID"},
        BadMeetingCase{
            "uuid_without_hyphens",
            [](QJsonObject& m) { setKey(m, "id", QStringLiteral("8F0C3A1E5B2D4C7A9E410D6B2F9A7C33")); },
            "\"id\" is not a UUID"},
        BadMeetingCase{
            "uuid_with_a_non_hex_digit",
            [](QJsonObject& m) { setKey(m, "id", QStringLiteral("8F0C3A1E-5B2D-4C7A-9E41-0D6B2F9A7C3G")); },
            "\"id\" is not a UUID"},
        BadMeetingCase{"date_without_zone",
                       [](QJsonObject& m) { setKey(m, "date", QStringLiteral("2024-05-01T09:30:00")); },
                       "\"date\" is not an ISO-8601 date-time"},
        BadMeetingCase{"date_with_space",
                       [](QJsonObject& m) { setKey(m, "date", QStringLiteral("2024-05-01 09:30:00Z")); },
                       "\"date\""},
        BadMeetingCase{"date_only", [](QJsonObject& m) { setKey(m, "date", QStringLiteral("2024-05-01")); },
                       "\"date\""},
        BadMeetingCase{"date_month_13",
                       [](QJsonObject& m) { setKey(m, "date", QStringLiteral("2024-13-01T09:30:00Z")); },
                       "\"date\""},
        BadMeetingCase{"date_february_30",
                       [](QJsonObject& m) { setKey(m, "date", QStringLiteral("2024-02-30T09:30:00Z")); },
                       "\"date\""},
        BadMeetingCase{"date_as_number", [](QJsonObject& m) { setKey(m, "date", 736000000); }, "\"date\""},
        BadMeetingCase{"date_trailing_text",
                       [](QJsonObject& m) { setKey(m, "date", QStringLiteral("2024-05-01T09:30:00Zjunk")); },
                       "\"date\""},
        BadMeetingCase{"summary_as_number", [](QJsonObject& m) { setKey(m, "summary", 3); },
                       "\"summary\" is not a string"},
        BadMeetingCase{
            "audio_url_not_a_file",
            [](QJsonObject& m) { setKey(m, "audioFileURL", QStringLiteral("https://example.org/a.m4a")); },
            "\"audioFileURL\" is not an absolute file URL"},
        BadMeetingCase{"audio_url_relative",
                       [](QJsonObject& m) { setKey(m, "audioFileURL", QStringLiteral("recordings/a.m4a")); },
                       "\"audioFileURL\""},
        BadMeetingCase{"segments_not_a_list",
                       [](QJsonObject& m) { setKey(m, "transcriptSegments", QJsonObject()); },
                       "\"transcriptSegments\" is not an array"},
        BadMeetingCase{
            "segment_not_an_object",
            [](QJsonObject& m) { setKey(m, "transcriptSegments", QJsonArray{QStringLiteral("hello")}); },
            "transcriptSegments[0]: is not an object"},
        BadMeetingCase{"segment_without_confidence",
                       [](QJsonObject& m) {
                           // Uses the second segment so that the index in the message is shown to
                           // follow the element and not to be a fixed 0.
                           editElement(m, "transcriptSegments", 1,
                                       [](QJsonObject& s) { removeKey(s, "confidence"); });
                       },
                       "transcriptSegments[1]: key \"confidence\" is missing"},
        BadMeetingCase{"segment_text_null",
                       [](QJsonObject& m) {
                           // An explicit null is refused for a required string inside an element,
                           // just as it is for the title at the top level.
                           editElement(m, "transcriptSegments", 0,
                                       [](QJsonObject& s) { setKey(s, "text", QJsonValue::Null); });
                       },
                       "transcriptSegments[0]: key \"text\" is null"},
        BadMeetingCase{"segment_speaker_id_malformed",
                       [](QJsonObject& m) {
                           // speakerId may be absent or null, but a value that is present must be
                           // a well-formed UUID. Malformed text is an error and is not treated as
                           // no speaker.
                           editElement(m, "transcriptSegments", 0, [](QJsonObject& s) {
                               setKey(s, "speakerId", QStringLiteral("speaker-1"));
                           });
                       },
                       "transcriptSegments[0]: key \"speakerId\" is not a UUID"},
        BadMeetingCase{"speaker_fractional_colour",
                       [](QJsonObject& m) {
                           // JSON has a single number type, so 1.5 is a valid number there. The
                           // reader has to check for a whole value itself, and it must refuse
                           // rather than round to 1 or 2.
                           editElement(m, "speakers", 0,
                                       [](QJsonObject& s) { setKey(s, "colorIndex", 1.5); });
                       },
                       "speakers[0]: key \"colorIndex\" is not an integer"},
        BadMeetingCase{"speaker_without_label",
                       [](QJsonObject& m) {
                           editElement(m, "speakers", 0, [](QJsonObject& s) { removeKey(s, "label"); });
                       },
                       "speakers[0]: key \"label\" is missing"},
        BadMeetingCase{"screenshot_without_file",
                       [](QJsonObject& m) {
                           // A screenshot must name its image, unlike the meeting's own
                           // audioFileURL, which may be left out.
                           editElement(m, "screenshots", 0,
                                       [](QJsonObject& s) { removeKey(s, "imageFileURL"); });
                       },
                       "screenshots[0]: key \"imageFileURL\" is missing"},
        BadMeetingCase{"screenshot_remote_image",
                       [](QJsonObject& m) {
                           // The address is well-formed, but only file URLs are accepted, the same
                           // rule as for audioFileURL.
                           editElement(m, "screenshots", 0, [](QJsonObject& s) {
                               setKey(s, "imageFileURL", QStringLiteral("http://192.0.2.1/track.jpg"));
                           });
                       },
                       "screenshots[0]: key \"imageFileURL\" is not an absolute file URL"},
        BadMeetingCase{"user_note_bad_timestamp",
                       [](QJsonObject& m) {
                           // Note timestamps are held to the same date-time form as the meeting
                           // date.
                           editElement(m, "userNotes", 0, [](QJsonObject& n) {
                               setKey(n, "timestamp", QStringLiteral("yesterday"));
                           });
                       },
                       "userNotes[0]: key \"timestamp\" is not an ISO-8601 date-time"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Files that read, with what they read as.

TEST(MeetingRead, OnlyRequiredKeysGiveAbsentOptionalsAndEmptyLists)
{
    const RecordResult<Meeting> meeting = Meeting::fromJson(minimalMeeting());
    // The text after << is evaluated only when the assertion fails, so error() is not called on a
    // successful result. ASSERT also ends the test here, before the lines below dereference a
    // result that holds no meeting.
    ASSERT_TRUE(meeting) << meeting.error().toStdString();
    EXPECT_EQ(meeting->idText(), QString::fromLatin1(kMeetingId));
    EXPECT_EQ(meeting->title, QStringLiteral("Weekly sync"));
    // The Z in the text means UTC, so the expected value is built in UTC; a reader that took the
    // time as local would miss it wherever local time is not UTC.
    EXPECT_EQ(meeting->date, QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC));
    EXPECT_EQ(meeting->duration, 1800.0);
    // These test whether a value is present, not whether it is empty. An absent key and an empty
    // string are kept apart, as the round-trip test shows for the summary.
    EXPECT_FALSE(meeting->audioFileURL);
    EXPECT_FALSE(meeting->summary);
    EXPECT_FALSE(meeting->briefSummary);
    EXPECT_FALSE(meeting->visualWalk);
    EXPECT_TRUE(meeting->transcriptSegments.isEmpty());
    EXPECT_TRUE(meeting->speakers.isEmpty());
    EXPECT_TRUE(meeting->screenshots.isEmpty());
    EXPECT_TRUE(meeting->userNotes.isEmpty());
}

TEST(MeetingRead, MinimalFileWrittenBackGainsEmptyArraysButNoOptionalKeys)
{
    const RecordResult<Meeting> meeting = Meeting::fromJson(minimalMeeting());
    ASSERT_TRUE(meeting);
    // Reading and writing are not exact inverses for a minimal file: four keys go in and eight
    // come out, because the lists are written even when empty.
    const RecordResult<QJsonObject> written = meeting->toJson();
    ASSERT_TRUE(written);
    QStringList keys = written->keys();
    keys.sort();
    // Compares the full key set, so an optional key written as null or as an empty string would
    // fail here too. Sorting first makes the comparison independent of the order keys() returns.
    EXPECT_EQ(keys, (QStringList{u"date"_s, u"duration"_s, u"id"_s, u"screenshots"_s, u"speakers"_s,
                                 u"title"_s, u"transcriptSegments"_s, u"userNotes"_s}));
    for (const char* list : {"transcriptSegments", "speakers", "screenshots", "userNotes"}) {
        EXPECT_TRUE(written->value(QString::fromLatin1(list)).isArray()) << list;
        EXPECT_TRUE(written->value(QString::fromLatin1(list)).toArray().isEmpty()) << list;
    }
}

TEST(MeetingRead, NullOptionalsAndListsReadAsAbsentAndEmpty)
{
    // Starts from the four required keys and adds the other eight as explicit nulls. For these
    // keys null must mean the same as leaving the key out, whereas null in a required key is an
    // error.
    QJsonObject object = minimalMeeting();
    for (const char* key : {"summary", "briefSummary", "visualWalk", "audioFileURL", "transcriptSegments",
                            "speakers", "screenshots", "userNotes"})
        setKey(object, key, QJsonValue::Null);
    const RecordResult<Meeting> meeting = Meeting::fromJson(object);
    ASSERT_TRUE(meeting) << meeting.error().toStdString();
    EXPECT_FALSE(meeting->summary);
    EXPECT_FALSE(meeting->briefSummary);
    EXPECT_FALSE(meeting->visualWalk);
    EXPECT_FALSE(meeting->audioFileURL);
    EXPECT_TRUE(meeting->transcriptSegments.isEmpty());
    EXPECT_TRUE(meeting->userNotes.isEmpty());
}

TEST(MeetingRead, CompleteFileReadsEveryField)
{
    const RecordResult<Meeting> meeting = Meeting::fromJson(completeMeeting());
    ASSERT_TRUE(meeting) << meeting.error().toStdString();
    // The fraction shows that the duration is not cut to whole seconds.
    EXPECT_EQ(meeting->duration, 1805.5);
    ASSERT_TRUE(meeting->audioFileURL);
    EXPECT_EQ(meeting->audioFileURL->toLocalFile(),
              u"/home/ada/.local/share/Corvinta/recordings/meeting_2024-05-01T09-00-00Z.m4a"_s);
    // The size is asserted, not merely expected, because at(0) and at(1) below would go out of
    // range on a shorter list.
    ASSERT_EQ(meeting->transcriptSegments.size(), 2);
    const TranscriptSegment& first = meeting->transcriptSegments.at(0);
    EXPECT_EQ(first.text, u"good"_s);
    EXPECT_EQ(first.endTime, 1.5);
    EXPECT_EQ(first.confidence, 0.93);
    ASSERT_TRUE(first.speakerId);
    // Compares the text form with the constant, which also fixes that uuidText gives upper-case
    // letters without braces.
    EXPECT_EQ(uuidText(*first.speakerId), QString::fromLatin1(kSpeakerId));
    // The second segment has no speakerId key, so one file covers both the present and the absent
    // case.
    EXPECT_FALSE(meeting->transcriptSegments.at(1).speakerId);
    EXPECT_EQ(meeting->summary, u"## Decisions Made\n- Ship it"_s);
    EXPECT_EQ(meeting->briefSummary, u"The team agreed to ship."_s);
    ASSERT_EQ(meeting->speakers.size(), 1);
    EXPECT_EQ(meeting->speakers.at(0).label, u"Speaker 1"_s);
    ASSERT_EQ(meeting->screenshots.size(), 1);
    EXPECT_EQ(meeting->screenshots.at(0).timestamp, 65.2);
    EXPECT_TRUE(meeting->screenshots.at(0).imageFileURL.isLocalFile());
    EXPECT_EQ(meeting->visualWalk, u"# A walk\n\nText"_s);
    ASSERT_EQ(meeting->userNotes.size(), 1);
    EXPECT_EQ(meeting->userNotes.at(0).timestamp, QDateTime(QDate(2024, 5, 1), QTime(9, 10), Qt::UTC));
}

// The counterpart of BadMeetingCase for edits that must still read, with a check function in place
// of an error fragment.
struct GoodMeetingCase
{
    const char* name;
    std::function<void(QJsonObject&)> edit;
    // Runs only after the read has succeeded, so it may use the meeting without testing for an
    // error first.
    std::function<void(const Meeting&)> check;
};

void PrintTo(const GoodMeetingCase& c, std::ostream* os)
{
    *os << c.name;
}

class MeetingReadVariant : public ::testing::TestWithParam<GoodMeetingCase>
{
};

// Each row confirms just the effect of its own edit; the values of the unchanged fields are
// covered by CompleteFileReadsEveryField.
TEST_P(MeetingReadVariant, Reads)
{
    QJsonObject object = completeMeeting();
    GetParam().edit(object);
    const RecordResult<Meeting> meeting = Meeting::fromJson(object);
    ASSERT_TRUE(meeting) << meeting.error().toStdString();
    GetParam().check(*meeting);
}

// Shows where the reader is lenient. A lower-case id is accepted and comes back as upper-case
// text, and the all-zero UUID is a valid id even though isNull() is true for it. In
// date_with_offset, 11:30 at +02:00 is the same instant as 09:30 UTC.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingReadVariant,
    ::testing::Values(
        GoodMeetingCase{"lower_case_uuid",
                        [](QJsonObject& m) { setKey(m, "id", QString::fromLatin1(kMeetingId).toLower()); },
                        [](const Meeting& m) { EXPECT_EQ(m.idText(), QString::fromLatin1(kMeetingId)); }},
        GoodMeetingCase{
            "nil_uuid",
            [](QJsonObject& m) { setKey(m, "id", QStringLiteral("00000000-0000-0000-0000-000000000000")); },
            [](const Meeting& m) { EXPECT_TRUE(m.id.isNull()); }},
        GoodMeetingCase{"unknown_keys_ignored",
                        [](QJsonObject& m) {
                            // Adds a key nobody reads at the top level and another inside a
                            // segment, so that both levels must ignore it. Both segments must
                            // survive.
                            setKey(m, "colour", QStringLiteral("teal"));
                            editElement(m, "transcriptSegments", 0,
                                        [](QJsonObject& s) { setKey(s, "words", 3); });
                        },
                        [](const Meeting& m) { EXPECT_EQ(m.transcriptSegments.size(), 2); }},
        GoodMeetingCase{
            "date_with_offset",
            [](QJsonObject& m) { setKey(m, "date", QStringLiteral("2024-05-01T11:30:00+02:00")); },
            [](const Meeting& m) { EXPECT_EQ(m.date, QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC)); }},
        GoodMeetingCase{"date_with_fraction",
                        [](QJsonObject& m) { setKey(m, "date", QStringLiteral("2024-05-01T09:30:00.250Z")); },
                        [](const Meeting& m) {
                            // Milliseconds are kept on reading. They are lost only on writing, see
                            // FractionOfASecondIsNotKept.
                            EXPECT_EQ(m.date, QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0, 250), Qt::UTC));
                        }},
        GoodMeetingCase{"segment_speaker_null",
                        [](QJsonObject& m) {
                            editElement(m, "transcriptSegments", 0,
                                        [](QJsonObject& s) { setKey(s, "speakerId", QJsonValue::Null); });
                        },
                        [](const Meeting& m) { EXPECT_FALSE(m.transcriptSegments.at(0).speakerId); }},
        GoodMeetingCase{"summary_null", [](QJsonObject& m) { setKey(m, "summary", QJsonValue::Null); },
                        [](const Meeting& m) {
                            EXPECT_FALSE(m.summary);
                            // The brief summary is still there, so a null clears its own key and
                            // does not affect its neighbour.
                            EXPECT_TRUE(m.briefSummary);
                        }},
        GoodMeetingCase{"audio_url_with_escaped_space",
                        [](QJsonObject& m) {
                            setKey(m, "audioFileURL", QStringLiteral("file:///home/ada/My%20Files/a.m4a"));
                        },
                        [](const Meeting& m) {
                            // The %20 in the URL must be decoded once on the way to a local path.
                            // The writing side is checked with the same path in FormOfValues.
                            EXPECT_EQ(m.audioFileURL->toLocalFile(), u"/home/ada/My Files/a.m4a"_s);
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Writing.

TEST(MeetingWrite, RoundTripKeepsEveryField)
{
    // The values are picked to be easy to damage: non-ASCII text, outer spaces, quotes, a newline,
    // a space in a path and doubles with long fractions.
    Meeting original;
    original.title = u"Design review ✏️"_s;
    original.date = QDateTime(QDate(2025, 6, 1), QTime(14, 5, 9), Qt::UTC);
    original.duration = 3725.75;
    original.audioFileURL = QUrl::fromLocalFile(u"/data/Corvinta/recordings/meeting 1.m4a"_s);
    Speaker speaker;
    speaker.label = u"Speaker 2"_s;
    speaker.colorIndex = 1;
    original.speakers = {speaker};
    TranscriptSegment segment;
    segment.text = u"  untrimmed \"quoted\" text\n"_s;
    segment.startTime = 0.1;
    segment.endTime = 12.345678901234;
    segment.speakerId = speaker.id;
    // One third has no exact decimal form. It compares equal after the trip only if the number is
    // written with enough digits to restore the same double.
    segment.confidence = 1.0 / 3.0;
    // The second segment is left at its defaults, which covers an element without a speaker next
    // to one that has one.
    original.transcriptSegments = {segment, TranscriptSegment()};
    MeetingScreenshot shot;
    shot.timestamp = 12;
    shot.imageFileURL = QUrl::fromLocalFile(u"/data/Corvinta/screenshots/x/12.jpg"_s);
    original.screenshots = {shot};
    // Sets the summary to an empty string, which is not the same as leaving it unset. briefSummary
    // is left unset for contrast, and the two must still differ after reading.
    original.summary = QString();
    original.visualWalk = u"@@VWIMG:/data/x.jpg|caption@@"_s;
    UserNote note;
    note.text = u"follow up"_s;
    note.timestamp = QDateTime(QDate(2025, 6, 1), QTime(14, 0), Qt::UTC);
    original.userNotes = {note};
    original.microphoneAudioFileURL = QUrl::fromLocalFile(u"/data/Corvinta/recordings/.tmp_mic_x.caf"_s);
    // A negative start must be kept as it is, not clamped to zero or refused.
    original.microphoneStartSeconds = -0.25;

    // Goes through bytes and not just a QJsonObject, so the text encoding, the escaping and the
    // number formatting are part of the trip.
    const RecordResult<QByteArray> bytes = RecordJson::encodeMeeting(original);
    ASSERT_TRUE(bytes) << bytes.error().toStdString();
    const RecordResult<Meeting> read = RecordJson::decodeMeeting(*bytes);
    ASSERT_TRUE(read) << read.error().toStdString();

    EXPECT_EQ(read->id, original.id);
    EXPECT_EQ(read->title, original.title);
    EXPECT_EQ(read->date, original.date);
    // Doubles are compared exactly here and below, on purpose without a tolerance, since the trip
    // must not change a single bit of them.
    EXPECT_EQ(read->duration, original.duration);
    EXPECT_EQ(read->audioFileURL, original.audioFileURL);
    ASSERT_EQ(read->transcriptSegments.size(), 2);
    EXPECT_EQ(read->transcriptSegments.at(0).id, segment.id);
    EXPECT_EQ(read->transcriptSegments.at(0).text, segment.text);
    EXPECT_EQ(read->transcriptSegments.at(0).endTime, segment.endTime);
    EXPECT_EQ(read->transcriptSegments.at(0).confidence, segment.confidence);
    EXPECT_EQ(read->transcriptSegments.at(0).speakerId, speaker.id);
    EXPECT_FALSE(read->transcriptSegments.at(1).speakerId);
    EXPECT_EQ(read->speakers, original.speakers);
    EXPECT_EQ(read->screenshots.at(0).imageFileURL, shot.imageFileURL);
    EXPECT_EQ(read->summary, QString()); // present but empty stays present
    EXPECT_FALSE(read->briefSummary);
    EXPECT_EQ(read->visualWalk, original.visualWalk);
    EXPECT_EQ(read->userNotes, original.userNotes);
    EXPECT_EQ(read->microphoneAudioFileURL, original.microphoneAudioFileURL);
    EXPECT_EQ(read->microphoneStartSeconds, original.microphoneStartSeconds);

    // Writing what was read gives the same file.
    EXPECT_EQ(RecordJson::encodeMeeting(*read).value(), *bytes);
}

TEST(MeetingWrite, FormOfValues)
{
    Meeting meeting(*parseUuidText(u"8f0c3a1e-5b2d-4c7a-9e41-0d6b2f9a7c33"));
    // The offset is in seconds: 7200 is two hours, so 11:30 here is 09:30 in UTC, the value
    // expected in the written text.
    meeting.date = QDateTime(QDate(2024, 5, 1), QTime(11, 30, 0), Qt::OffsetFromUTC, 7200);
    meeting.audioFileURL = QUrl::fromLocalFile(u"/home/ada/My Files/a.m4a"_s);
    TranscriptSegment segment;
    meeting.transcriptSegments = {segment};
    // Takes the value without asserting first, as the tests of failing writes lie further down;
    // the object must therefore be writable as built here.
    const QJsonObject object = meeting.toJson().value();

    EXPECT_EQ(object.value(u"id").toString(), QString::fromLatin1(kMeetingId)); // upper-case
    EXPECT_EQ(object.value(u"date").toString(), u"2024-05-01T09:30:00Z"_s);     // UTC, whole seconds
    EXPECT_EQ(object.value(u"audioFileURL").toString(), u"file:///home/ada/My%20Files/a.m4a"_s);
    const QJsonObject writtenSegment = object.value(u"transcriptSegments").toArray().at(0).toObject();
    // A segment without a speaker leaves the key out instead of writing null, while confidence is
    // written even when it was never set, because the reader requires it.
    EXPECT_FALSE(writtenSegment.contains(u"speakerId"));
    EXPECT_TRUE(writtenSegment.contains(u"confidence"));
    EXPECT_FALSE(object.contains(u"summary"));
    // Only a meeting that keeps a microphone track apart stores one.
    EXPECT_FALSE(object.contains(u"microphoneAudioFileURL"));
    // The start time goes with the microphone track, so neither key appears when there is no
    // track.
    EXPECT_FALSE(object.contains(u"microphoneStartSeconds"));
}

TEST(MeetingWrite, FractionOfASecondIsNotKept)
{
    Meeting meeting;
    // With 999 ms the result tells cutting from rounding: rounding would give 09:30:16, but
    // 09:30:15 is expected.
    meeting.date = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15, 999), Qt::UTC);
    UserNote note;
    // One millisecond past the second checks that note timestamps drop the fraction as well, not
    // only the meeting date.
    note.timestamp = QDateTime(QDate(2024, 5, 1), QTime(9, 31, 2, 1), Qt::UTC);
    meeting.userNotes = {note};
    const RecordResult<Meeting> read = RecordJson::decodeMeeting(RecordJson::encodeMeeting(meeting).value());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->date, QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15), Qt::UTC));
    EXPECT_EQ(read->userNotes.at(0).timestamp, QDateTime(QDate(2024, 5, 1), QTime(9, 31, 2), Qt::UTC));
}

struct UnwritableCase
{
    const char* name;
    // Changes a meeting that could be written until then, so that the row's change is the sole
    // reason for the failure.
    std::function<void(Meeting&)> spoil;
    const char* errorMentions;
};

void PrintTo(const UnwritableCase& c, std::ostream* os)
{
    *os << c.name;
}

class MeetingWriteFailure : public ::testing::TestWithParam<UnwritableCase>
{
};

// A value that has no valid form in the file must stop the write with an error naming its key, so
// no partial bytes are returned.
TEST_P(MeetingWriteFailure, FailsTheWholeWrite)
{
    Meeting meeting;
    meeting.date = QDateTime::currentDateTimeUtc();
    meeting.transcriptSegments = {TranscriptSegment()};
    meeting.screenshots = {MeetingScreenshot()};
    // A screenshot without an image file cannot be written, as the screenshot_without_file row
    // shows, so the starting meeting needs a local URL here.
    meeting.screenshots[0].imageFileURL = QUrl::fromLocalFile(u"/tmp/1.jpg"_s);
    // Proves that the starting meeting can be written. Without this check, a fault in the setup
    // could pass for the failure a row expects.
    ASSERT_TRUE(meeting.toJson());
    GetParam().spoil(meeting);
    const RecordResult<QByteArray> bytes = RecordJson::encodeMeeting(meeting);
    ASSERT_FALSE(bytes);
    EXPECT_TRUE(bytes.error().contains(QString::fromUtf8(GetParam().errorMentions)))
        << bytes.error().toStdString();
}

// JSON has no form for NaN or infinity, so those numbers have to be caught before encoding. The
// date and URL rows mirror what the reader refuses, which keeps the writer from producing a file
// that could not be read back. Errors inside a list carry the same index path as on reading.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingWriteFailure,
    ::testing::Values(
        UnwritableCase{"nan_duration", [](Meeting& m) { m.duration = std::nan(""); },
                       "\"duration\" is not a finite"},
        UnwritableCase{
            "infinite_segment_end",
            [](Meeting& m) { m.transcriptSegments[0].endTime = std::numeric_limits<double>::infinity(); },
            "transcriptSegments[0]: key \"endTime\" is not a finite number"},
        UnwritableCase{"nan_confidence",
                       [](Meeting& m) { m.transcriptSegments[0].confidence = std::nan(""); },
                       "\"confidence\""},
        UnwritableCase{"nan_screenshot_time", [](Meeting& m) { m.screenshots[0].timestamp = std::nan(""); },
                       "screenshots[0]: key \"timestamp\""},
        UnwritableCase{"invalid_date", [](Meeting& m) { m.date = QDateTime(); }, "\"date\""},
        UnwritableCase{"note_without_time", [](Meeting& m) { m.userNotes = {UserNote()}; },
                       "userNotes[0]: key \"timestamp\""},
        UnwritableCase{"remote_audio_url",
                       [](Meeting& m) { m.audioFileURL = QUrl(u"https://example.org/a.m4a"_s); },
                       "\"audioFileURL\""},
        UnwritableCase{"screenshot_without_file", [](Meeting& m) { m.screenshots[0].imageFileURL = QUrl(); },
                       "\"imageFileURL\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeetingFile, TopLevelMustBeOneObject)
{
    // Three ways to fail before any key is looked at: no bytes, JSON that breaks off after a
    // colon, and valid JSON whose top level is an array. Only the last has its message fixed, and
    // that one in full.
    EXPECT_FALSE(RecordJson::decodeMeeting(QByteArray()));
    EXPECT_FALSE(RecordJson::decodeMeeting(QByteArray("{\"id\": ")));
    const RecordResult<Meeting> array = RecordJson::decodeMeeting(QByteArray("[]"));
    ASSERT_FALSE(array);
    EXPECT_EQ(array.error(), u"the top-level value is not an object"_s);
}

TEST(MeetingFile, WrittenIndented)
{
    Meeting meeting;
    meeting.date = QDateTime::currentDateTimeUtc();
    // The pattern needs a line break and four spaces before the first quote of the key, so compact
    // output on a single line would not match.
    EXPECT_TRUE(RecordJson::encodeMeeting(meeting)->contains("\n    \"id\""));
}

} // namespace
