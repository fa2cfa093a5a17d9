/*
 * Leads the user through a fixed table of slides and keeps the name and use cases entered on the
 * way. m_idx picks the slide that title(), subtitle() and demoHeight() read, and it moves only
 * through setIdx(), which keeps it inside the table. Going past the last slide emits
 * dismissRequested() and saves nothing: writing the profile is a separate call to saveProfile().
 */
#include "FeatureTour.h"

#include "UserProfile.h"

#include <array>

namespace corvinta {

namespace {

struct Slide
{
    // Plain pointers let the table be constexpr. title() and subtitle() decode them as UTF-8,
    // which the dashes in the texts need.
    const char* title;
    const char* subtitle;
    int demoHeight;
};

// Titles and subtitles of the twelve steps; an empty title has no header.
constexpr std::array<Slide, FeatureTour::kStepCount> kSlides{{
    {"What should Orbly call you?", "We'll personalise your experience just for you.", 220},
    {"How do you use meetings?", "Select all that apply — Orbly will tailor its notes for your workflow.",
     220},
    {"", "", 260},
    {"Private by Design",
     "Every word you speak stays on this computer.\nNo cloud, no servers — your data never leaves.", 290},
    {"One-Tap Recording",
     "Capture any meeting from Zoom, Teams, Meet,\nor any app playing audio on this computer.", 290},
    {"Word-Perfect Transcription",
     "On-device AI converts speech to text\nwith precise timestamps in real time.", 290},
    {"AI Notes & Summary",
     "Orbly writes structured notes with decisions,\naction items, and a concise executive summary.", 290},
    {"Visual Walk",
     "Screenshots woven into a narrative blog post —\nannotated, timestamped, and ready to share.", 290},
    {"The Orbly Intelligence Suite", "Three specialised AI engines, all running\nentirely on your device.",
     290},
    {"Ask Orbly Anything",
     "Chat with your meeting — ask about decisions,\nclarifications, or get an instant recap.", 290},
    {"Search & Export",
     "Find any moment across all your meetings.\nExport as polished PDF or clean Markdown.", 290},
    {"", "", 320},
}};

bool isTrimmable(QChar c)
{
    // The tab is named because Unicode files it under control characters, not spaces. No-break
    // spaces are trimmed too; line breaks are not.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

FeatureTour::FeatureTour(QObject* parent) : QObject(parent) {}

void FeatureTour::setAppState(AppState* state)
{
    if (m_appState == state)
        return;
    m_appState = state;
    Q_EMIT appStateChanged();
}

void FeatureTour::setUserName(const QString& name)
{
    if (m_userName == name)
        return;
    m_userName = name;
    Q_EMIT userNameChanged();
    // At step 0 nextEnabled() depends on the name, so typing can change the navigation without a
    // change of step.
    Q_EMIT navigationChanged();
}

QStringList FeatureTour::useCaseOptions()
{
    return {QStringLiteral("Team Meetings"),     QStringLiteral("Client Calls"),
            QStringLiteral("Interviews"),        QStringLiteral("Lectures & Learning"),
            QStringLiteral("Research Sessions"), QStringLiteral("Strategy & Planning"),
            QStringLiteral("1:1 Coaching"),      QStringLiteral("Conference Calls")};
}

bool FeatureTour::nextEnabled() const
{
    // Only the first step holds the user back, until the name has more than blanks.
    return m_idx != 0 || !trimmedName(m_userName).isEmpty();
}

QString FeatureTour::title() const
{
    // The index needs no check here, as setIdx() refuses values outside the table.
    return QString::fromUtf8(kSlides[size_t(m_idx)].title);
}

QString FeatureTour::subtitle() const
{
    return QString::fromUtf8(kSlides[size_t(m_idx)].subtitle);
}

int FeatureTour::demoHeight() const
{
    return kSlides[size_t(m_idx)].demoHeight;
}

// Closes in from both ends: for "  Ana " begin stops at 2 and end at 5, which leaves three
// characters. The second loop stops at begin, so a name of blanks gives an empty string.
QString FeatureTour::trimmedName(const QString& name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && isTrimmable(name.at(begin)))
        ++begin;
    while (end > begin && isTrimmable(name.at(end - 1)))
        --end;
    return name.mid(begin, end - begin);
}

QString FeatureTour::greetingFor(const QString& name)
{
    const QString trimmed = trimmedName(name);
    if (trimmed.isEmpty())
        return QStringLiteral("You're all set.");
    return QStringLiteral("You're ready, ") + trimmed + u'.';
}

void FeatureTour::advance()
{
    const int next = m_idx + 1;
    // The index stays on the last step, so another call asks for dismissal again.
    if (next >= kStepCount) {
        Q_EMIT dismissRequested();
        return;
    }
    setIdx(next);
}

void FeatureTour::back()
{
    if (m_idx == 0)
        return;
    // Going back from step 3 skips step 2 and lands on 1, though advance() does stop at 2.
    // Elsewhere it is one step.
    setIdx(m_idx == 3 ? 1 : m_idx - 1);
}

void FeatureTour::submitName()
{
    // The same condition as nextEnabled(), checked again for a name submitted from its field. On
    // later steps this is a plain advance().
    if (m_idx == 0 && trimmedName(m_userName).isEmpty())
        return;
    advance();
}

void FeatureTour::toggleCase(const QString& label)
{
    const QStringList options = useCaseOptions();
    if (!options.contains(label))
        return;
    QStringList next;
    const bool wasSelected = m_selectedCases.contains(label);
    // Rebuilt by walking the options, so the selection keeps their order and not that of the
    // clicks: "Interviews" picked before "Team Meetings" still comes second. The toggled label
    // flips, the others keep their state.
    for (const QString& option : options)
        if (option == label ? !wasSelected : m_selectedCases.contains(option))
            next << option;
    m_selectedCases = next;
    Q_EMIT selectedCasesChanged();
}

QString FeatureTour::profilePath() const
{
    // An empty path tells saveProfile() that there is nowhere to write, and it returns without
    // saving.
    if (!m_appState)
        return {};
    return m_appState->store().dataDirectory() + u'/' + UserProfile::fileName.toString();
}

void FeatureTour::saveProfile(const QString& name, const QStringList& useCases) const
{
    const QString path = profilePath();
    if (path.isEmpty())
        return;
    UserProfile profile;
    // Handed on as passed in; trimmedName() is not applied here.
    profile.name = name;
    profile.useCases = useCases;
    profile.save(path);
}

void FeatureTour::setIdx(int idx)
{
    // A call for the current step emits nothing, and one outside 0 to kStepCount - 1 is ignored.
    if (idx == m_idx || idx < 0 || idx >= kStepCount)
        return;
    m_idx = idx;
    Q_EMIT idxChanged();
    Q_EMIT navigationChanged();
}

} // namespace corvinta
