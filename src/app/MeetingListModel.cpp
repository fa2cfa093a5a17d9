/*
 * Serves a list of meetings to Qt views as a flat model and keeps them informed of each change.
 * Lookups go from an id to a row by a linear scan, and replace() and remove() build on them. The
 * model does not sort: row order is whatever reset() was given, with prepend() adding at the top.
 */
#include "MeetingListModel.h"

#include "RecordIds.h"

namespace corvinta {

MeetingListModel::MeetingListModel(QObject* parent) : QAbstractListModel(parent) {}

int MeetingListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_meetings.size());
}

QVariant MeetingListModel::data(const QModelIndex& index, int role) const
{
    // Turns away stale rows, child indexes and indexes of other models, so the subscript below
    // stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Meeting& m = m_meetings[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return m.title;
    case IdRole:
        return m.idText();
    case DateRole:
        return m.date;
    case DurationRole:
        return m.duration;
    case FormattedDurationRole:
        return m.formattedDuration();
    case BriefSummaryRole:
        return m.briefSummaryText();
    case HasSummaryRole:
        // A summary of nothing but white space counts as none.
        return m.summary.has_value() && !m.summary->trimmed().isEmpty();
    case HasAudioRole:
        return m.audioFileURL.has_value();
    case HasVisualWalkRole:
        return m.visualWalk.has_value() && !m.visualWalk->trimmed().isEmpty();
    case SegmentCountRole:
        return int(m.transcriptSegments.size());
    case SpeakerCountRole:
        return int(m.speakers.size());
    case ScreenshotCountRole:
        return int(m.screenshots.size());
    case UserNoteCountRole:
        return int(m.userNotes.size());
    default:
        return {};
    }
}

QHash<int, QByteArray> MeetingListModel::roleNames() const
{
    return {{IdRole, "meetingId"},
            {TitleRole, "title"},
            {DateRole, "date"},
            {DurationRole, "duration"},
            {FormattedDurationRole, "formattedDuration"},
            {BriefSummaryRole, "briefSummary"},
            {HasSummaryRole, "hasSummary"},
            {HasAudioRole, "hasAudio"},
            {HasVisualWalkRole, "hasVisualWalk"},
            {SegmentCountRole, "segmentCount"},
            {SpeakerCountRole, "speakerCount"},
            {ScreenshotCountRole, "screenshotCount"},
            {UserNoteCountRole, "userNoteCount"}};
}

int MeetingListModel::indexOfId(const QString& meetingId) const
{
    // Text that is no id gives -1, just as an unknown id does.
    const auto id = parseUuidText(meetingId);
    return id ? indexOf(*id) : -1;
}

int MeetingListModel::indexOf(const QUuid& id) const
{
    for (int i = 0; i < m_meetings.size(); ++i) {
        if (m_meetings[i].id == id)
            return i;
    }
    return -1;
}

void MeetingListModel::reset(QList<Meeting> meetings)
{
    // A reload can bring as many rows as before; the views are reset all the same, but the count
    // has not changed.
    const int before = count();
    beginResetModel();
    m_meetings = std::move(meetings);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

void MeetingListModel::prepend(const Meeting& meeting)
{
    // Views must hear of the insertion before the list changes; both row numbers are inclusive, so
    // 0, 0 is one row.
    beginInsertRows({}, 0, 0);
    m_meetings.prepend(meeting);
    endInsertRows();
    Q_EMIT countChanged();
}

bool MeetingListModel::replace(const Meeting& meeting)
{
    const int row = indexOf(meeting.id);
    if (row < 0)
        return false;
    // The row keeps its place even if the meeting's date is now different.
    m_meetings[row] = meeting;
    const QModelIndex changed = index(row);
    // Without a list of roles the signal means that any of them may have changed.
    Q_EMIT dataChanged(changed, changed);
    return true;
}

bool MeetingListModel::remove(const QUuid& id)
{
    const int row = indexOf(id);
    if (row < 0)
        return false;
    // Announced with the old row number, while the row still exists.
    beginRemoveRows({}, row, row);
    m_meetings.removeAt(row);
    endRemoveRows();
    Q_EMIT countChanged();
    return true;
}

} // namespace corvinta
