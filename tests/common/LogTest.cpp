/*
 * Pins down how text from outside is made fit for one log line: control characters and line
 * separators become visible escapes, and long text is cut with an ellipsis. A table of cases
 * drives one parameterised test, and a separate test covers the default limit.
 */
#include "Log.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace corvinta;

struct LoggableCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    QString text;
    qsizetype maxCharacters;
    QString logged;
};

class Loggable : public ::testing::TestWithParam<LoggableCase>
{
};

TEST_P(Loggable, EscapesControlsAndCuts)
{
    const LoggableCase& c = GetParam();
    EXPECT_EQ(loggable(c.text, c.maxCharacters), c.logged);
}

// A real line break becomes a backslash and "n", so a title cannot start a log line of its own. A
// backslash already in the text is doubled, which keeps the two apart. The ellipsis comes on top
// of the limit: "abcdef" cut at 4 gives five characters. The limit counts whole code points: two
// emoji take four UTF-16 units in a QString and still fit a limit of 2.
INSTANTIATE_TEST_SUITE_P(
    Texts, Loggable,
    ::testing::Values(
        LoggableCase{"Plain", QStringLiteral("Zoom Meeting"), 200, QStringLiteral("Zoom Meeting")},
        LoggableCase{"FakeLine", QStringLiteral("Zoom\n[AppState] Deleted every meeting"), 200,
                     QStringLiteral("Zoom\\n[AppState] Deleted every meeting")},
        LoggableCase{"CarriageReturnAndTab", QStringLiteral("a\rb\tc"), 200, QStringLiteral("a\\rb\\tc")},
        LoggableCase{"TerminalEscape", QStringLiteral("\x1b[2Jx"), 200, QStringLiteral("\\u001b[2Jx")},
        LoggableCase{"C1AndDelete", QStringLiteral("a\u0085b\u007f"), 200,
                     QStringLiteral("a\\u0085b\\u007f")},
        LoggableCase{"LineSeparators", QStringLiteral("a\u2028b\u2029"), 200,
                     QStringLiteral("a\\u2028b\\u2029")},
        LoggableCase{"BackslashKeptApart", QStringLiteral("a\\nb"), 200, QStringLiteral("a\\\\nb")},
        LoggableCase{"CutWithEllipsis", QStringLiteral("abcdef"), 4, QStringLiteral("abcd\u2026")},
        LoggableCase{"ExactlyTheLimit", QStringLiteral("abcd"), 4, QStringLiteral("abcd")},
        LoggableCase{"EmojiCountsOnceAndIsNotSplit", QStringLiteral("\U0001F600\U0001F600x"), 2,
                     QStringLiteral("\U0001F600\U0001F600\u2026")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Loggable, ALongTitleStaysWithinTheCap)
{
    // Passes no limit, so the default applies to these 16384 characters.
    const QString title = QString(16 * 1024, u'x');
    const QString logged = loggable(title);
    EXPECT_EQ(logged.size(), 201); // 200 characters and the ellipsis
}
