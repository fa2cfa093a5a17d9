// The rules of the meeting storage section: sizes, orders, totals, snippets and deletions.
#include "MeetingStorage.h"

#include "MeetingBuilder.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

// Checks the storage section's figures and texts on meetings built in memory, backed by real files
// in a temporary directory where sizes matter. The helpers chain together: writeBytes creates a
// file and returns its path, meeting puts that path into a Meeting, and titles reduces a listing
// to strings that can be compared with names. The rules are mostly written as tables of input and
// expected result, looped over in one test. Each QTemporaryDir removes its files when it goes out
// of scope, so it has to outlive the calls that read sizes.
Meeting meeting(const char* title, const QDateTime& date, double duration = 0,
                std::optional<QString> audioPath = std::nullopt)
{
    test::MeetingBuilder builder;
    builder.title(QString::fromUtf8(title)).date(date).duration(duration);
    if (audioPath)
        builder.audioFile(*audioPath);
    return builder.build();
}

QDateTime day(int d)
{
    // The fixed hour and UTC leave the day as the only difference between two dates, whatever the
    // machine's time zone. The argument has to be a day of June, 1 to 30.
    return QDateTime(QDate(2025, 6, d), QTime(10, 0), Qt::UTC);
}

QString writeBytes(const QTemporaryDir& dir, const QString& name, qsizetype bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // WriteOnly truncates, so writing a name again replaces the file and its size. The QFile
    // closes as the function returns, which flushes the bytes before a caller measures them.
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(bytes, 'x'));
    return path;
}

QStringList names(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* name : list)
        result << QString::fromUtf8(name);
    return result;
}

QStringList titles(const QList<StorageEntry>& entries)
{
    QStringList list;
    for (const StorageEntry& e : entries)
        list << e.meeting.title;
    return list;
}

TEST(MeetingStorageTest, AudioSizeIsZeroWithoutAReadableFile)
{
    QTemporaryDir dir;
    const QString one = writeBytes(dir, QStringLiteral("one.m4a"), 1);
    const QString big = writeBytes(dir, QStringLiteral("big.m4a"), 123456);
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    // A directory exists and has a path, yet counts 0 just like a missing file or no path at all.
    // The 1 and 123456 byte rows show that sizes are exact, not rounded to blocks.
    const std::pair<std::optional<QString>, qint64> rows[] = {
        {std::nullopt, 0},
        {dir.filePath(QStringLiteral("missing.m4a")), 0},
        {dir.filePath(QStringLiteral("folder")), 0},
        {one, 1},
        {big, 123456},
    };
    for (const auto& [path, size] : rows)
        EXPECT_EQ(MeetingStorage::audioSize(meeting("m", day(1), 0, path)), size)
            << path.value_or(QString()).toStdString();
}

struct SortCase
{
    // Becomes the suffix of the generated test name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    StorageSortOrder order;
    QStringList expected;
};

class MeetingSortTest : public ::testing::TestWithParam<SortCase>
{
};

TEST_P(MeetingSortTest, OrdersStablyByItsKey)
{
    // By duration the library is A 60, B 600, C 600, D 30, E 3000, so Longest gives E, B, C, A, D
    // with B still ahead of C. By size it is 10, 500, 20, 0, 0, so Largest gives B, C, A, D, E.
    // E's path leads to no file and so ties with D, which has no path.
    QTemporaryDir dir;
    // Newest first, as the library holds them. B and C tie on duration, D and E on size (none).
    const QList<Meeting> library = {
        meeting("A", day(5), 60, writeBytes(dir, QStringLiteral("a"), 10)),
        meeting("B", day(4), 600, writeBytes(dir, QStringLiteral("b"), 500)),
        meeting("C", day(3), 600, writeBytes(dir, QStringLiteral("c"), 20)),
        meeting("D", day(2), 30),
        meeting("E", day(1), 3000, dir.filePath(QStringLiteral("gone"))),
    };
    EXPECT_EQ(titles(MeetingStorage::sorted(library, GetParam().order)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, MeetingSortTest,
    ::testing::Values(SortCase{"newest", StorageSortOrder::Newest, names({"A", "B", "C", "D", "E"})},
                      SortCase{"oldest", StorageSortOrder::Oldest, names({"E", "D", "C", "B", "A"})},
                      SortCase{"longest", StorageSortOrder::Longest, names({"E", "B", "C", "A", "D"})},
                      SortCase{"largest", StorageSortOrder::Largest, names({"B", "C", "A", "D", "E"})}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST(MeetingStorageTest, SortUsesTheSizesReadBeforeSorting)
{
    QTemporaryDir dir;
    const QString a = writeBytes(dir, QStringLiteral("a"), 300);
    const QString b = writeBytes(dir, QStringLiteral("b"), 200);
    const QString c = writeBytes(dir, QStringLiteral("c"), 100);
    const QList<StorageEntry> listed = MeetingStorage::entries(
        {meeting("A", day(3), 0, a), meeting("B", day(2), 0, b), meeting("C", day(1), 0, c)});
    // The files change after they were read: the order follows the figures the listing shows.
    writeBytes(dir, QStringLiteral("a"), 1);
    // On disk the sizes are now 1, 200 and 900, which would give C, B, A and a total of 1101. The
    // entries still carry 300, 200 and 100, hence A, B, C and 600.
    writeBytes(dir, QStringLiteral("c"), 900);
    const QList<StorageEntry> sorted = MeetingStorage::sorted(listed, StorageSortOrder::Largest);
    EXPECT_EQ(titles(sorted), names({"A", "B", "C"}));
    EXPECT_EQ(sorted.first().audioSize, 300);
    EXPECT_EQ(MeetingStorage::totalAudioBytes(sorted), 600);
}

TEST(MeetingStorageTest, SortOrderTexts)
{
    QStringList texts;
    for (StorageSortOrder order : MeetingStorage::allSortOrders) {
        texts << MeetingStorage::sortOrderText(order);
        // Each text has to lead back to the order it came from, so changing one direction of the
        // mapping means changing the other.
        EXPECT_EQ(MeetingStorage::sortOrderFromText(texts.last()), order);
    }
    EXPECT_EQ(texts, names({"Newest", "Oldest", "Longest", "Largest File"}));
    // Neither a lower-case spelling nor part of a text is accepted; an unknown text gives no value
    // instead of a default order.
    EXPECT_FALSE(MeetingStorage::sortOrderFromText(u"largest").has_value());
}

TEST(MeetingStorageTest, TotalDurationInMinutesThenHours)
{
    // Seconds are cut down to whole minutes, never rounded up: 3599 stays at 59m. From 3600 on,
    // hours appear and minutes stay even when 0. Hours don't roll over into days, so 90000 is 25h
    // 0m, and a negative total reads as 0m.
    const std::pair<double, const char*> rows[] = {
        {0, "0m"},       {0.9, "0m"},     {59.9, "0m"},      {3599, "59m"}, {3600, "1h 0m"},
        {3661, "1h 1m"}, {7380, "2h 3m"}, {90000, "25h 0m"}, {-5, "0m"},
    };
    for (const auto& [seconds, text] : rows)
        EXPECT_EQ(MeetingStorage::totalDurationText(seconds), QString::fromLatin1(text)) << seconds;
    // The list type is spelled out because bare braces could also initialise the overload that
    // takes seconds.
    EXPECT_EQ(MeetingStorage::totalDurationText(QList<Meeting>{}), QStringLiteral("0m"));
    // The list overload adds up the durations: 1800.6 twice is 3601.2 seconds, shown as 1h 0m.
    EXPECT_EQ(MeetingStorage::totalDurationText({meeting("a", day(1), 1800.6), meeting("b", day(2), 1800.6)}),
              QStringLiteral("1h 0m"));
}

TEST(MeetingStorageTest, ByteCountsInFileStyle)
{
    // The expected texts use a point as decimal mark, so the default locale is pinned for this
    // test. It is process-wide, which is why the last line puts the system locale back.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Units step by 1000, not 1024. KB has no decimals, larger units have one. The unit is chosen
    // after rounding: 999499 gives 999 KB, while 999500 would round to 1000 KB and so moves up to
    // 1.0 MB.
    const std::pair<qint64, const char*> rows[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {12345, "12 KB"},
        {999499, "999 KB"},
        {999500, "1.0 MB"},
        {1234567, "1.2 MB"},
        {52'400'000, "52.4 MB"},
        {3'210'000'000, "3.2 GB"},
        {4'500'000'000'000, "4.5 TB"},
    };
    for (const auto& [bytes, text] : rows)
        EXPECT_EQ(MeetingStorage::byteCountText(bytes), QString::fromLatin1(text)) << bytes;
    QLocale::setDefault(QLocale::system());
}

Meeting withSummary(std::optional<QString> summary, QStringList segments = {})
{
    return test::MeetingBuilder()
        .title(QStringLiteral("m"))
        .date(day(1))
        .summary(std::move(summary))
        .transcript(segments)
        .build();
}

TEST(MeetingStorageTest, SummarySnippetKeepsTextLines)
{
    const QString s300(300, u'a');
    // Lines whose first character is # are dropped, as are blank ones; the rest are trimmed and
    // joined by one space. The heading check sees the untrimmed line, so an indented # stays. Up
    // to 300 characters pass whole, and a longer text is cut to 300 plus an ellipsis. Characters
    // are counted as the reader sees them: the emoji with its skin tone is four UTF-16 units but
    // counts as one, making 299 + 1 = 300 before the x.
    const std::pair<std::optional<QString>, std::optional<QString>> rows[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("# Notes\n\n## Decisions\n   \n\t\n"), std::nullopt},
        {QStringLiteral("# Notes\n- Ship it\n\nBudget approved.\n"),
         QStringLiteral("- Ship it Budget approved.")},
        {QStringLiteral("  # indented heading stays\n#dropped"), QStringLiteral("# indented heading stays")},
        {QStringLiteral("  padded line  \n"), QStringLiteral("padded line")},
        {s300, s300},
        {s300 + u'b', s300 + u'…'},
        {QString(299, u'a') + QStringLiteral("👍🏽x"),
         QString(299, u'a') + QStringLiteral("👍🏽…")},
    };
    for (const auto& [summary, snippet] : rows)
        EXPECT_EQ(MeetingStorage::summarySnippet(withSummary(summary)), snippet)
            << summary.value_or(QString()).toStdString();
}

TEST(MeetingStorageTest, TranscriptSnippetOnlyWithoutASummary)
{
    const QStringList six = names({"one", "two", "three", "four", "five", "six"});
    const QString long251(251, u'z');
    // The first four segments are joined by a space and only the ends of the result are trimmed,
    // so the inner double space in "hello  world" survives. The limit here is 250 characters: 250
    // pass whole, 251 are cut and get an ellipsis. An empty summary counts as none, and segments
    // of mere whitespace give no snippet.
    const std::tuple<std::optional<QString>, QStringList, std::optional<QString>> rows[] = {
        {std::nullopt, six, QStringLiteral("one two three four")},
        {QString(), {QStringLiteral("  hello "), QStringLiteral("world  ")}, QStringLiteral("hello  world")},
        // A summary of headings only gives neither snippet.
        {QStringLiteral("# Heading"), six, std::nullopt},
        {std::nullopt, {}, std::nullopt},
        {std::nullopt, {QStringLiteral(" "), QStringLiteral("\n")}, std::nullopt},
        {std::nullopt, {long251}, QString(250, u'z') + u'…'},
        {std::nullopt, {QString(250, u'z')}, QString(250, u'z')},
    };
    for (const auto& [summary, segments, snippet] : rows)
        EXPECT_EQ(MeetingStorage::transcriptSnippet(withSummary(summary, segments)), snippet)
            << segments.join(u'|').toStdString();
}

TEST(MeetingStorageTest, ConfirmationTitles)
{
    EXPECT_EQ(MeetingStorage::deleteSelectedTitle(1), QStringLiteral("Delete 1 meeting?"));
    EXPECT_EQ(MeetingStorage::deleteSelectedTitle(2), QStringLiteral("Delete 2 meetings?"));
    EXPECT_EQ(MeetingStorage::deleteAllTitle(1), QStringLiteral("Delete all 1 meetings?"));
    EXPECT_EQ(MeetingStorage::deleteAllTitle(12), QStringLiteral("Delete all 12 meetings?"));
}

TEST(MeetingStorageTest, DeletesOnlyTheCountedMeetingsThatStillExist)
{
    const Meeting a = meeting("A", day(3)), b = meeting("B", day(2)), c = meeting("C", day(1));
    const Meeting arrived = meeting("New", day(9));
    // The dialog counted A, B and C; B went meanwhile and a new meeting arrived at the head.
    const QList<Meeting> deleted = MeetingStorage::meetingsToDelete({a.id, b.id, c.id}, {arrived, a, c});
    // Stops the test before the indexed reads below if the count is off.
    ASSERT_EQ(deleted.size(), 2);
    EXPECT_EQ(deleted[0].id, a.id);
    EXPECT_EQ(deleted[1].id, c.id);
    // An empty selection deletes nothing; it must not be taken to mean the whole library.
    EXPECT_TRUE(MeetingStorage::meetingsToDelete({}, {arrived, a}).isEmpty());
}

} // namespace
