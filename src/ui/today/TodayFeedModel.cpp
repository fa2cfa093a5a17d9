/*
 * Feeds the home view with two list models, one for upcoming and one for recorded meetings, and
 * with the header texts and actions around them. Signals from the application state lead to
 * TodayFeedModel::reload(), which splits the meetings, hands each half to its list and then emits
 * feedChanged. The lists compare the new rows with the old ones and report only the differences.
 * The actions are passed on to the application state and do not touch the lists themselves.
 */
#include "TodayFeedModel.h"

#include "AppState.h"
#include "CalendarPeriods.h"
#include "TimeLabel.h"

#include <algorithm>

namespace corvinta {

TodayMeetingsModel::TodayMeetingsModel(MeetingRowStyle style, QObject* parent)
    : QAbstractListModel(parent), m_style(style)
{
}

void TodayMeetingsModel::setMeetings(const QList<Meeting>& meetings, const UserCalendar& calendar)
{
    QList<Row> rows;
    rows.reserve(meetings.size());
    for (const Meeting& meeting : meetings) {
        Row row{meeting.idText(),
                meeting.title,
                shortTimeText(meeting.date, calendar),
                contentExcerpt(meeting, m_style).value_or(QString()),
                {},
                {}};
        if (m_style == MeetingRowStyle::Done) {
            // Icons and labels are parallel lists: the same index in both describes one chip. An
            // icon may be empty, but it is still appended to keep the two aligned.
            for (const MetaChip& chip : metaChips(meeting)) {
                row.chipIcons.append(chip.icon);
                row.chipLabels.append(chip.label);
            }
        }
        rows.append(std::move(row));
    }
    // In place, row by row, so the rows that stay keep their delegates (hover, an open menu).
    const qsizetype before = m_rows.size();
    // Counting down keeps the indexes still to be visited valid after a removal.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        const QString& id = m_rows[i].id;
        if (std::none_of(rows.begin(), rows.end(), [&](const Row& row) { return row.id == id; })) {
            beginRemoveRows({}, int(i), int(i));
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }
    // After step i, rows 0 to i match the new list, so the search starts at i. From A, B, C to C,
    // A, D: B was removed above, C moves from 1 to 0, A is found in place, and D is inserted at 2.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto found = std::find_if(m_rows.begin() + i, m_rows.end(),
                                        [&](const Row& row) { return row.id == rows[i].id; });
        const qsizetype at = found - m_rows.begin();
        if (found == m_rows.end()) {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, rows[i]);
            endInsertRows();
            continue;
        }
        if (at != i) {
            // The target is the row to insert before. As the search starts at i, `at` is greater
            // than i here and the move always goes upwards, so the target needs no "+ 1".
            beginMoveRows({}, int(at), int(at), {}, int(i));
            m_rows.move(at, i);
            endMoveRows();
        }
        if (!(m_rows[i] == rows[i])) {
            m_rows[i] = rows[i];
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }
    // Swapping one meeting for another changes rows but not the size, so it emits no countChanged.
    if (before != m_rows.size())
        Q_EMIT countChanged();
}

int TodayMeetingsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a row has no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TodayMeetingsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case MeetingIdRole:
        return row.id;
    case TitleRole:
        return row.title;
    case TimeTextRole:
        return row.timeText;
    case ExcerptRole:
        return row.excerpt;
    case ChipIconsRole:
        return row.chipIcons;
    case ChipLabelsRole:
        return row.chipLabels;
    default:
        return {};
    }
}

QHash<int, QByteArray> TodayMeetingsModel::roleNames() const
{
    return {{MeetingIdRole, "meetingId"}, {TitleRole, "title"},         {TimeTextRole, "timeText"},
            {ExcerptRole, "excerpt"},     {ChipIconsRole, "chipIcons"}, {ChipLabelsRole, "chipLabels"}};
}

TodayFeedModel::TodayFeedModel(QObject* parent)
    : QObject(parent), m_calendar(UserCalendar::system()),
      m_upcoming(new TodayMeetingsModel(MeetingRowStyle::Upcoming, this)),
      m_past(new TodayMeetingsModel(MeetingRowStyle::Done, this))
{
}

// Reloads because the calendar decides which meetings fall on today and how their times read.
void TodayFeedModel::setCalendar(const UserCalendar& calendar)
{
    m_calendar = calendar;
    reload();
}

void TodayFeedModel::setAppState(AppState* state)
{
    if (!m_appStateLinks.rebind(m_appState, state))
        return;
    if (state) {
        // Recording, task and pending id changes do not alter the meetings, but showsEmptyState()
        // and canStartRecording() depend on them, and reload() announces both through feedChanged.
        for (auto signal : {&AppState::meetingsChanged, &AppState::isRecordingChanged,
                            &AppState::activeProcessingTasksChanged, &AppState::pendingMeetingIdChanged})
            m_appStateLinks << connect(state, signal, this, &TodayFeedModel::reload);
    }
    Q_EMIT appStateChanged();
    reload();
}

// Without an application state the empty split clears both lists. feedChanged comes last, so that
// a reader of countText() or showsEmptyState() finds both lists already updated.
void TodayFeedModel::reload()
{
    const TodaySplit split = m_appState ? splitToday(m_appState->meetings(), m_calendar) : TodaySplit{};
    m_upcoming->setMeetings(split.upcoming, m_calendar);
    m_past->setMeetings(split.past, m_calendar);
    Q_EMIT feedChanged();
}

// The hour is taken in the calendar's time zone: 23:30 UTC is 08:30 in Tokyo and reads "Good
// morning."
QString TodayFeedModel::greeting() const
{
    return greetingText(m_calendar.currentTime().toTimeZone(m_calendar.timeZone).time().hour());
}

QString TodayFeedModel::dateText() const
{
    return feedDateText(m_calendar.currentTime(), m_calendar);
}

QString TodayFeedModel::countText() const
{
    return m_past->count() > 0 ? recordedCountText(m_past->count()) : QString();
}

// A running recording or at least one active task counts as content, so the empty state stays
// hidden even while both lists are empty.
bool TodayFeedModel::showsEmptyState() const
{
    if (m_upcoming->count() > 0 || m_past->count() > 0)
        return false;
    return !m_appState || (!m_appState->isRecording() && m_appState->activeProcessingTasks() < 1);
}

bool TodayFeedModel::canStartRecording() const
{
    // The namespace is spelled out because the member of the same name hides the free function.
    return m_appState &&
           corvinta::canStartRecording(m_appState->isRecording(), m_appState->pendingMeetingId().has_value());
}

void TodayFeedModel::startRecording()
{
    // Asks again at the moment of the call, since a recording may have begun after the view last
    // read the property.
    if (canStartRecording())
        m_appState->startRecordingFromUi();
}

void TodayFeedModel::importAudio(const QUrl& url)
{
    // A URL that is not a local file is dropped without notice.
    if (m_appState && url.isLocalFile())
        m_appState->importAudioFromUi(url);
}

void TodayFeedModel::deleteMeeting(const QString& meetingId)
{
    if (m_appState)
        m_appState->deleteMeetingById(meetingId);
}

QString TodayFeedModel::timeLabel(double seconds) const
{
    return formatTimeLabel(seconds);
}

} // namespace corvinta
