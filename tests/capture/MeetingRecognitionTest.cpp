/*
 * Checks how window titles and application classes are turned into a recognised meeting, using
 * tables of cases rather than live windows. Each of three tables feeds one parameterised test: a
 * single title against the title rules, a whole application's window list against the recognition
 * built on them, and a title against its normalised form and fingerprint. A plain test at the end
 * checks which application classes are looked at. The cases share no mutable state and can run in
 * any order. A new case normally needs only a new table row.
 */
#include "MeetingRecognition.h"

#include <gtest/gtest.h>

using namespace corvinta;

namespace {

using namespace MeetingRecognition;

// One window title and the meeting name it should give. Titles are written as a desktop would show
// them, because the test lower-cases them itself.
struct TitleCase
{
    // Becomes the last part of the generated test's name, so it must be unique within its table
    // and hold only letters, digits or underscores, as GoogleTest requires.
    const char* name;
    QString title;
    // Empty: no meeting.
    QString expected;
};

// Empty because the cases need no set-up. It supplies the parameter type and the suite name that
// ties the test body to its table.
class TitleRuleTest : public ::testing::TestWithParam<TitleCase>
{
};

// Goes through the title rules alone, with no application class, so a name can come only from the
// text. For example, "Zoom Workplace" gives nothing here, whatever program owns the window.
TEST_P(TitleRuleTest, FirstMatchingRuleNamesTheMeeting)
{
    const TitleCase& c = GetParam();
    const std::optional<QString> name = matchTitle(c.title.toLower());
    if (c.expected.isEmpty())
        EXPECT_FALSE(name) << name.value_or(QString()).toStdString();
    else
        EXPECT_EQ(name.value_or(QStringLiteral("<none>")), c.expected);
}

// Expected display names, compared exactly with what recognition returns. They are defined above
// the tables because objects in one source file are initialised in order of definition.
const QString kMeet = QStringLiteral("Google Meet");
const QString kZoom = QStringLiteral("Zoom");
const QString kTeams = QStringLiteral("Microsoft Teams");
const QString kWebex = QStringLiteral("Cisco Webex");
const QString kSlack = QStringLiteral("Slack");
const QString kFaceTime = QStringLiteral("FaceTime");
const QString kLoom = QStringLiteral("Loom");

INSTANTIATE_TEST_SUITE_P(
    Titles, TitleRuleTest,
    ::testing::Values(
        // Google Meet: "meet", blanks, en dash or hyphen, blanks, 3+ letters, hyphen, letter.
        TitleCase{"meetEnDash", QStringLiteral("Meet \u2013 abc-defg-hij - Google Chrome"), kMeet},
        TitleCase{"meetHyphen", QStringLiteral("Meet - abc-defg-hij"), kMeet},
        TitleCase{"meetNoBlanks", QStringLiteral("MEET\u2013ABC-DEFG-HIJ"), kMeet},
        TitleCase{"meetWithoutDash", QStringLiteral("Meet abc-defg-hij"), QString()},
        TitleCase{"meetEmDash", QStringLiteral("Meet \u2014 abc-defg-hij"), QString()},
        TitleCase{"meetTwoLetters", QStringLiteral("Meet \u2013 ab-defg-hij"), QString()},
        TitleCase{"meetNonLatinLetters", QStringLiteral("Meet \u2013 \u00e4bc-defg"), QString()},
        TitleCase{"meetLanding", QStringLiteral("Google Meet"), QString()},
        // Zoom.
        TitleCase{"zoomMeeting", QStringLiteral("Zoom Meeting"), kZoom},
        TitleCase{"zoomMeetingAnyCase", QStringLiteral("zOOM mEETING 40-Minutes"), kZoom},
        TitleCase{"zoomJoinLink", QStringLiteral("us02web.zoom.us/j/81234567 - Firefox"), kZoom},
        TitleCase{"zoomWebClient", QStringLiteral("app.zoom.us/wc/81234567/join"), kZoom},
        TitleCase{"zoomHome", QStringLiteral("Zoom Workplace"), QString()},
        // Microsoft Teams and its idle titles.
        TitleCase{"teamsMeetupLink", QStringLiteral("teams.microsoft.com/l/meetup-join/19%3a"), kTeams},
        TitleCase{"teamsMeeting", QStringLiteral("Weekly sync | Microsoft Teams"), kTeams},
        TitleCase{"teamsCall", QStringLiteral("Call with Ana | Microsoft Teams"), kTeams},
        TitleCase{"teamsIdleHome", QStringLiteral("Microsoft Teams"), QString()},
        TitleCase{"teamsIdleChat", QStringLiteral("Chat | Microsoft Teams"), QString()},
        TitleCase{"teamsIdleMeet", QStringLiteral("Meet | Microsoft Teams"), QString()},
        TitleCase{"teamsIdleActivity", QStringLiteral("Activity | Microsoft Teams"), QString()},
        TitleCase{"teamsIdleCalendar", QStringLiteral("Calendar | Microsoft Teams"), QString()},
        TitleCase{"teamsIdleTeams", QStringLiteral("Teams | Microsoft Teams"), QString()},
        TitleCase{"teamsIdleCalls", QStringLiteral("Calls | Microsoft Teams"), QString()},
        TitleCase{"teamsIdleFiles", QStringLiteral("Files | Microsoft Teams"), QString()},
        // Cisco Webex.
        TitleCase{"webexMeeting", QStringLiteral("Webex Meeting"), kWebex},
        TitleCase{"webexPersonalRoomLink", QStringLiteral("acme.webex.com/meet/ana"), kWebex},
        TitleCase{"webexPersonalRoom", QStringLiteral("Ana's Personal Room"), kWebex},
        TitleCase{"webexLobby", QStringLiteral("Get ready to join"), kWebex},
        // Slack.
        TitleCase{"slackHuddle", QStringLiteral("Huddle in #design"), kSlack},
        TitleCase{"slackCall", QStringLiteral("Slack call with Ana"), kSlack},
        TitleCase{"slackCallsLink", QStringLiteral("app.slack.com/calls/T123"), kSlack},
        TitleCase{"slackChannel", QStringLiteral("general - Acme - Slack"), QString()},
        // FaceTime and its idle titles, as a browser or another client shows them.
        TitleCase{"faceTimeCall", QStringLiteral("FaceTime \u2013 Ana"), kFaceTime},
        TitleCase{"faceTimeIdle", QStringLiteral("FaceTime"), QString()},
        TitleCase{"faceTimeRecents", QStringLiteral("Recents"), QString()},
        // Loom.
        TitleCase{"loomDash", QStringLiteral("Loom - Recording"), kLoom},
        TitleCase{"loomRecording", QStringLiteral("Loom recording 3"), kLoom},
        TitleCase{"loomLibrary", QStringLiteral("Loom | Library"), QString()},
        // Earlier rules win; counters do not hide a meeting.
        TitleCase{"meetBeforeZoom", QStringLiteral("Meet - abc-defg-hij zoom meeting"), kMeet},
        TitleCase{"zoomBeforeSlack", QStringLiteral("Zoom Meeting huddle"), kZoom},
        TitleCase{"counter", QStringLiteral("(3) Huddle in #design"), kSlack},
        TitleCase{"plainPage", QStringLiteral("Inbox - Mail"), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// One application's class with its open windows, and the meeting expected among them. The order of
// the windows is part of the case.
struct WindowsCase
{
    const char* name;
    QString applicationClass;
    QList<WindowInfo> windows;
    // Empty when no window should count as a meeting; expectedTitle is then not looked at.
    QString expectedName;
    // Written in lower case, because recognition hands back the lower-cased title: "Breakout Room
    // 2" is expected as "breakout room 2".
    QString expectedTitle;
};

// Builds a window with only the fields these cases depend on; the rest of WindowInfo keeps its
// defaults. Normal is the default type so that only cases about window types have to name one.
WindowInfo window(const QString& title, WindowInfo::Type type = WindowInfo::Type::Normal)
{
    WindowInfo w;
    w.title = title;
    w.type = type;
    return w;
}

class ApplicationWindowsTest : public ::testing::TestWithParam<WindowsCase>
{
};

// Checks the title as well as the name, since several windows of one application could give the
// same name and only the title shows which was chosen.
TEST_P(ApplicationWindowsTest, RecognisesTheMeetingWindowOfAnApplication)
{
    const WindowsCase& c = GetParam();
    const auto found = recognise(c.applicationClass, c.windows);
    if (c.expectedName.isEmpty()) {
        // The streamed text is evaluated only when the expectation fails, which is when found
        // holds a value, so the dereference never meets an empty optional.
        EXPECT_FALSE(found) << found->title.toStdString();
        return;
    }
    // ASSERT rather than EXPECT: it leaves the test when nothing was found, before the lines below
    // dereference the result.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->displayName, c.expectedName);
    EXPECT_EQ(found->title, c.expectedTitle);
}

// Native clients get a fallback that browsers do not. For class "zoom", "Breakout Room 2" matches
// no title rule but is not a known idle screen either, so it counts as a Zoom meeting, while
// "Weekly notes" in Google-chrome does not. A title rule outranks that fallback: with "Breakout
// Room 2" listed first and "Zoom Meeting" second, the second is expected. Type Other rules a
// window out even when its title would match, while Unknown does not, and an empty title is passed
// over.
INSTANTIATE_TEST_SUITE_P(
    Applications, ApplicationWindowsTest,
    ::testing::Values(
        WindowsCase{"nativeZoomIdle",
                    QStringLiteral("zoom"),
                    {window(QStringLiteral("Zoom Workplace")), window(QStringLiteral("Zoom")),
                     window(QStringLiteral("zoom")), window(QStringLiteral("Join Audio")),
                     window(QStringLiteral("zm_hud_toast_window")), window(QStringLiteral("Window"))},
                    QString(),
                    QString()},
        WindowsCase{"nativeZoomOtherWindow",
                    QStringLiteral("zoom"),
                    {window(QStringLiteral("Zoom Workplace")), window(QStringLiteral("Breakout Room 2"))},
                    kZoom,
                    QStringLiteral("breakout room 2")},
        WindowsCase{"nativeZoomUnderHostName",
                    QStringLiteral("zoom.us"),
                    {window(QStringLiteral("Ana's screen"))},
                    kZoom,
                    QStringLiteral("ana's screen")},
        WindowsCase{"nativeWebexIdleAndMeeting",
                    QStringLiteral("CiscoCollabHost"),
                    {window(QStringLiteral("Webex")), window(QStringLiteral("Design review"))},
                    kWebex,
                    QStringLiteral("design review")},
        WindowsCase{"ruleBeatsIdleScreenOrder",
                    QStringLiteral("zoom"),
                    {window(QStringLiteral("Breakout Room 2")), window(QStringLiteral("Zoom Meeting"))},
                    kZoom,
                    QStringLiteral("zoom meeting")},
        WindowsCase{"browserWithoutIdleScreens",
                    QStringLiteral("Google-chrome"),
                    {window(QStringLiteral("Inbox - Mail")), window(QStringLiteral("Weekly notes"))},
                    QString(),
                    QString()},
        WindowsCase{"nonStandardWindowsSkipped",
                    QStringLiteral("zoom"),
                    {window(QStringLiteral("Zoom Meeting"), WindowInfo::Type::Other),
                     window(QStringLiteral("Floating toolbar"), WindowInfo::Type::Other)},
                    QString(),
                    QString()},
        WindowsCase{"untypedWindowsExamined",
                    QStringLiteral("Slack"),
                    {window(QString()), window(QStringLiteral("Huddle: #design"), WindowInfo::Type::Unknown)},
                    kSlack,
                    QStringLiteral("huddle: #design")}),
    [](const auto& info) { return std::string(info.param.name); });

// A raw title and the text that should be left once it is normalised.
struct FingerprintCase
{
    const char* name;
    QString title;
    QString normalised;
};

class FingerprintTest : public ::testing::TestWithParam<FingerprintCase>
{
};

// The fingerprint is the class, the display name and the normalised title joined by colons. "(3)
// Huddle in #design" normalises to "huddle in #design", giving "Slack:Slack:huddle in #design",
// the same as without the count, so a changing unread counter does not look like a new meeting.
TEST_P(FingerprintTest, LeadingCountsAndBlanksDoNotChangeTheFingerprint)
{
    const FingerprintCase& c = GetParam();
    EXPECT_EQ(normalisedTitle(c.title), c.normalised);
    // Takes the raw title, not the normalised one, to show that the fingerprint does the
    // normalising itself.
    EXPECT_EQ(fingerprint(QStringLiteral("Slack"), QStringLiteral("Slack"), c.title),
              QStringLiteral("Slack:Slack:") + c.normalised);
}

// Only one count is removed, only at the start, and only if it is a number: "(3) (4) Huddle" keeps
// "(4)", "Huddle (3)" keeps its ending and "(x) Huddle" is merely lower-cased. Blanks, including
// line breaks, go from both ends and from behind the removed count.
INSTANTIATE_TEST_SUITE_P(
    Titles, FingerprintTest,
    ::testing::Values(
        FingerprintCase{"plain", QStringLiteral("Huddle in #design"), QStringLiteral("huddle in #design")},
        FingerprintCase{"counter", QStringLiteral("(3) Huddle in #design"),
                        QStringLiteral("huddle in #design")},
        FingerprintCase{"bigCounterAndBlanks", QStringLiteral("  \n(128)   Huddle in #design \n"),
                        QStringLiteral("huddle in #design")},
        FingerprintCase{"onlyOneCounter", QStringLiteral("(3) (4) Huddle"), QStringLiteral("(4) huddle")},
        FingerprintCase{"counterInside", QStringLiteral("Huddle (3)"), QStringLiteral("huddle (3)")},
        FingerprintCase{"notACount", QStringLiteral("(x) Huddle"), QStringLiteral("(x) huddle")}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks membership by exact spelling, so every variant needs its own entry: "Google-chrome" and
// "google-chrome" are both listed, while "Google-Chrome" must not be. The set may hold more than
// is named here, since its size is not checked.
TEST(MeetingApplications, ListsTheLinuxClientsAndTheBrowsers)
{
    const QSet<QString>& classes = meetingApplicationClasses();
    // EXPECT lets the loop continue after a failure, and the streamed name tells which entry is
    // missing, so one run reports them all.
    for (const char* name :
         {"zoom", "zoom.us", "Microsoft Teams - Preview", "CiscoCollabHost", "Slack", "Google-chrome",
          "Google-chrome-beta", "firefox", "Firefox-esr", "Microsoft-edge", "Brave-browser", "Opera"})
        EXPECT_TRUE(classes.contains(QString::fromLatin1(name))) << name;
    // The builds people run besides the makers' own: distribution Chromium, the community
    // Teams client, the Snap builds.
    for (const char* name : {"Chromium", "Chromium-browser", "chromium", "teams-for-linux", "firefox_firefox",
                             "Microsoft-edge-beta"})
        EXPECT_TRUE(classes.contains(QString::fromLatin1(name))) << name;
    // Their Wayland app ids: the desktop file's name, or the Flatpak's id.
    for (const char* name :
         {"google-chrome", "microsoft-edge", "brave-browser", "slack", "org.mozilla.firefox",
          "org.chromium.Chromium", "com.google.Chrome", "com.slack.Slack"})
        EXPECT_TRUE(classes.contains(QString::fromLatin1(name))) << name;
    // Exact, case-sensitive names: other programs are not looked at.
    for (const char* name :
         {"Google-Chrome", "Zoom", "xterm", "Teams-for-linux", "org.mozilla.Firefox", "foot"})
        EXPECT_FALSE(classes.contains(QString::fromLatin1(name))) << name;
}

} // namespace
