#include "MeetingRecognition.h"

#include <QRegularExpression>

namespace corvinta {

namespace MeetingRecognition {

TitlePattern::TitlePattern(QString name, QString substring)
    : displayName(std::move(name)),
      matches([needle = std::move(substring)](const QString& title) { return title.contains(needle); })
{
}

TitlePattern::TitlePattern(QString name, std::function<bool(const QString&)> predicate)
    : displayName(std::move(name)), matches(std::move(predicate))
{
}

namespace {

QString host(const char16_t* name)
{
    return QString::fromUtf16(name);
}

} // namespace

const QSet<QString>& meetingApplicationClasses()
{
    // The class half of WM_CLASS (on Wayland the app id) of each application's Linux builds:
    // the maker's packages and the Flatpak builds (which keep the maker's class), the
    // distributions' packages and the Snap builds (which name the class after the snap). Loom, FaceTime,
    // Safari and Arc have no Linux client, nor has the new Teams (it runs in a browser there); their meetings
    // are still found through the title rules on browser windows.
    static const QSet<QString> classes = {
        // Zoom: the native client (also its Flatpak); the second name equals Zoom's web host.
        QStringLiteral("zoom"),
        host(kZoomHost),
        // Microsoft Teams: the classic Linux client, and the community client
        // teams-for-linux (its package, Flatpak and Snap).
        QStringLiteral("Microsoft Teams - Preview"),
        QStringLiteral("teams-for-linux"),
        // Cisco Webex: the Webex client.
        QStringLiteral("CiscoCollabHost"),
        // Slack (package, Flatpak and Snap).
        QStringLiteral("Slack"),
        // Browsers. Chrome and Chrome Beta (also the Chrome Flatpak); Chromium as Debian and the
        // Chromium Flatpak name it, and as Fedora's package and the Snap name it; Firefox
        // (Mozilla's builds, the distributions' and the Flatpak), its ESR builds and the Snap;
        // Edge and its Beta; Brave (also the Flatpak); Opera.
        QStringLiteral("Google-chrome"),
        QStringLiteral("Google-chrome-beta"),
        QStringLiteral("Chromium"),
        QStringLiteral("Chromium-browser"),
        QStringLiteral("chromium"),
        QStringLiteral("chromium-browser"),
        QStringLiteral("firefox"),
        QStringLiteral("Firefox"),
        QStringLiteral("firefox-esr"),
        QStringLiteral("Firefox-esr"),
        QStringLiteral("firefox_firefox"),
        QStringLiteral("Microsoft-edge"),
        QStringLiteral("Microsoft-edge-beta"),
        QStringLiteral("Brave-browser"),
        QStringLiteral("Opera"),
        // On Wayland a window has an app id in place of WM_CLASS: by the xdg-shell convention
        // the name of the application's desktop file, the reverse-domain id for a Flatpak.
        // Those that differ from a class name above: Chrome and its Beta, Edge and its Beta,
        // Brave, Opera and Slack as their packages install them; the Flatpaks of Firefox,
        // Chromium, Chrome, Edge, Brave, Slack and teams-for-linux. (Zoom's native client,
        // Chromium and Firefox name themselves as above.)
        QStringLiteral("google-chrome"),
        QStringLiteral("google-chrome-beta"),
        QStringLiteral("microsoft-edge"),
        QStringLiteral("microsoft-edge-beta"),
        QStringLiteral("brave-browser"),
        QStringLiteral("opera"),
        QStringLiteral("slack"),
        QStringLiteral("org.mozilla.firefox"),
        QStringLiteral("org.chromium.Chromium"),
        QStringLiteral("com.google.Chrome"),
        QStringLiteral("com.microsoft.Edge"),
        QStringLiteral("com.brave.Browser"),
        QStringLiteral("com.slack.Slack"),
        QStringLiteral("com.github.IsmaelMartinez.teams_for_linux"),
    };
    return classes;
}

const QList<TitlePattern>& windowPatterns()
{
    static const QList<TitlePattern> patterns = [] {
        // "meet", blanks, an en dash or a hyphen, blanks, three or more letters, a hyphen and
        // a letter: the code of a Meet call in its tab's title.
        static const QRegularExpression meetCode(QStringLiteral("meet\\s*[\u2013-]\\s*[a-z]{3,}-[a-z]"),
                                                 QRegularExpression::CaseInsensitiveOption |
                                                     QRegularExpression::UseUnicodePropertiesOption);
        static const QSet<QString> teamsIdleTitles = {
            QStringLiteral("microsoft teams"),
            QStringLiteral("chat | microsoft teams"),
            QStringLiteral("meet | microsoft teams"),
            QStringLiteral("activity | microsoft teams"),
            QStringLiteral("calendar | microsoft teams"),
            QStringLiteral("teams | microsoft teams"),
            QStringLiteral("calls | microsoft teams"),
            QStringLiteral("files | microsoft teams"),
        };
        const QString zoom = QStringLiteral("Zoom");
        const QString teams = QStringLiteral("Microsoft Teams");
        const QString webex = QStringLiteral("Cisco Webex");
        const QString slack = QStringLiteral("Slack");
        const QString loom = QStringLiteral("Loom");
        return QList<TitlePattern>{
            {QStringLiteral("Google Meet"), [](const QString& t) { return meetCode.match(t).hasMatch(); }},
            {zoom, QStringLiteral("zoom meeting")},
            {zoom, host(kZoomHost) + QStringLiteral("/j/")},
            {zoom, host(kZoomHost) + QStringLiteral("/wc/")},
            {teams, host(kTeamsHost) + QStringLiteral("/l/meetup")},
            {teams,
             [](const QString& t) {
                 return t.contains(QStringLiteral("microsoft teams")) && !teamsIdleTitles.contains(t);
             }},
            {webex, QStringLiteral("webex meeting")},
            {webex, host(kWebexHost) + QStringLiteral("/meet")},
            {webex, QStringLiteral("personal room")},
            {webex, QStringLiteral("get ready to join")},
            {slack, QStringLiteral("huddle")},
            {slack, QStringLiteral("slack call")},
            {slack, host(kSlackHost) + QStringLiteral("/calls")},
            {QStringLiteral("FaceTime"),
             [](const QString& t) {
                 return t.contains(QStringLiteral("facetime")) && t != QStringLiteral("facetime") &&
                        t != QStringLiteral("recents");
             }},
            {loom, QStringLiteral("loom - recording")},
            {loom, QStringLiteral("loom recording")},
        };
    }();
    return patterns;
}

const QHash<QString, IdleScreens>& nativeAppIdleScreens()
{
    static const QHash<QString, IdleScreens> screens = [] {
        const IdleScreens webex{QStringLiteral("Cisco Webex"),
                                {QStringLiteral("webex"), QStringLiteral("window")}};
        const IdleScreens zoom{QStringLiteral("Zoom"),
                               {QStringLiteral("zoom workplace"), QStringLiteral("zoom"),
                                QStringLiteral("window"), QStringLiteral("join audio"),
                                QStringLiteral("zm_hud_toast_window")}};
        return QHash<QString, IdleScreens>{
            {QStringLiteral("CiscoCollabHost"), webex},
            {QStringLiteral("zoom"), zoom},
            {host(kZoomHost), zoom},
        };
    }();
    return screens;
}

std::optional<QString> matchTitle(const QString& lowerCasedTitle)
{
    for (const TitlePattern& pattern : windowPatterns()) {
        if (pattern.matches(lowerCasedTitle))
            return pattern.displayName;
    }
    return std::nullopt;
}

std::optional<Recognition> recognise(const QString& applicationClass, const QList<WindowInfo>& windows)
{
    QStringList titles;
    for (const WindowInfo& window : windows) {
        if (!window.isStandardWindow() || window.title.isEmpty())
            continue;
        QString title = window.title.toLower();
        if (const auto name = matchTitle(title))
            return Recognition{*name, title};
        titles.append(std::move(title));
    }
    const auto& idle = nativeAppIdleScreens();
    const auto entry = idle.constFind(applicationClass);
    if (entry == idle.constEnd())
        return std::nullopt;
    for (const QString& title : titles) {
        if (!entry->idleTitles.contains(title))
            return Recognition{entry->displayName, title};
    }
    return std::nullopt;
}

QString normalisedTitle(const QString& title)
{
    static const QRegularExpression leadingCount(QStringLiteral("^\\s*\\(\\d+\\)\\s*"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    QString result = title.toLower().trimmed();
    if (!leadingCount.isValid())
        return result;
    result.replace(leadingCount, QString());
    return result.trimmed();
}

QString fingerprint(const QString& applicationClass, const QString& displayName, const QString& title)
{
    return applicationClass + u':' + displayName + u':' + normalisedTitle(title);
}

} // namespace MeetingRecognition

} // namespace corvinta
