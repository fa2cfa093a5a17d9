#pragma once
// The tables that tell a meeting window from any other: which applications are looked at
// (by the class name of their windows' WM_CLASS), the ordered window-title rules, the idle
// screens of the native clients, and the fingerprint of a recognised meeting.
//
// Every rule reads the lower-cased title and applies to the windows of every listed
// application, browsers included. Pure functions; safe from any thread.
#include "WindowInfo.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace corvinta {

namespace MeetingRecognition {

struct TitlePattern
{
    QString displayName;
    std::function<bool(const QString& lowerCasedTitle)> matches;

    // A rule true when the lower-cased title contains `substring` (case-sensitive).
    TitlePattern(QString displayName, QString substring);
    TitlePattern(QString displayName, std::function<bool(const QString&)> matches);
};

struct IdleScreens
{
    QString displayName;
    QSet<QString> idleTitles;
};

// Web hosts the browser rules look for.
inline constexpr char16_t kZoomHost[] = u"zoom.us";
inline constexpr char16_t kTeamsHost[] = u"teams.microsoft.com";
inline constexpr char16_t kWebexHost[] = u"webex.com";
inline constexpr char16_t kSlackHost[] = u"slack.com";

// WM_CLASS class names and Wayland app ids of the applications whose windows are examined.
const QSet<QString>& meetingApplicationClasses();
// The title rules, in the order they are tried.
const QList<TitlePattern>& windowPatterns();
// The native clients whose windows other than their idle screens are meetings.
const QHash<QString, IdleScreens>& nativeAppIdleScreens();

// The display name of the first rule that the lower-cased title meets.
std::optional<QString> matchTitle(const QString& lowerCasedTitle);

struct Recognition
{
    QString displayName;
    // The recognised window's lower-cased title.
    QString title;
};

// Looks through one application's windows, in order: ordinary windows with a title only. The
// first window that meets a title rule is the meeting; when none does, a native client's
// first window that is not one of its idle screens is.
std::optional<Recognition> recognise(const QString& applicationClass, const QList<WindowInfo>& windows);

// Lower-cased, trimmed, with one leading count in parentheses ("(3) ") removed, trimmed again.
QString normalisedTitle(const QString& title);
// applicationClass + ":" + displayName + ":" + normalisedTitle(title).
QString fingerprint(const QString& applicationClass, const QString& displayName, const QString& title);

} // namespace MeetingRecognition

} // namespace corvinta
