/*
 * Lists meetings with their audio sizes in a chosen order and deletes them singly, by selection or
 * all together. The rows are a sorted snapshot of the application state's meetings. Deletions go
 * to that state, whose meetingsChanged signal leads back to reload(), so the delete methods do not
 * edit the rows themselves. The selection and the pending clear-all list hold ids apart from the
 * rows and so outlive a reload or a new sort order. Ids arrive as text and are parsed first; text
 * that is no id changes nothing.
 */
#include "MeetingStorageModel.h"

#include "AppState.h"
#include "LocaleDates.h"
#include "RecordIds.h"

#include <QLocale>

namespace corvinta {

MeetingStorageModel::MeetingStorageModel(QObject* parent) : QAbstractListModel(parent) {}

void MeetingStorageModel::setAppState(AppState* state)
{
    if (m_appState == state)
        return;
    // Cut before the new state is connected, so that only one state at a time can trigger
    // reload(). With a null state no connection follows and the rows below become empty.
    QObject::disconnect(m_meetingsConnection);
    m_appState = state;
    if (state)
        m_meetingsConnection = connect(state, &AppState::meetingsChanged, this, &MeetingStorageModel::reload);
    beginResetModel();
    m_rows = MeetingStorage::sorted(currentMeetings(), m_sortOrder);
    endResetModel();
    Q_EMIT appStateChanged();
    Q_EMIT figuresChanged();
}

QList<Meeting> MeetingStorageModel::currentMeetings() const
{
    return m_appState ? m_appState->meetings() : QList<Meeting>();
}

void MeetingStorageModel::reload()
{
    QList<StorageEntry> next = MeetingStorage::sorted(currentMeetings(), m_sortOrder);
    // A deletion keeps the other rows in place: remove just the rows that went.
    qsizetype j = 0;
    // One pass over both lists, where j moves on only when the old row is also the next new one.
    // Old A B C D against new A C D ends with j = 3 and row 1 removed; against new C A it ends
    // with j = 1.
    QList<int> removed;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (j < next.size() && next[j].meeting.id == m_rows[i].meeting.id)
            ++j;
        else
            removed << i;
    }
    // j at the end means that the new list is the old one with rows missing and the order kept. An
    // insertion, a new order or an unchanged set of ids takes the reset instead.
    if (j == next.size() && !removed.isEmpty()) {
        // From the highest row down, so the row numbers still waiting in the list stay valid.
        for (auto it = removed.crbegin(); it != removed.crend(); ++it) {
            beginRemoveRows({}, *it, *it);
            m_rows.removeAt(*it);
            endRemoveRows();
        }
        // The remaining ids match, but other data of those meetings may have changed, so the fresh
        // entries replace the old ones and dataChanged names no roles, which means all of them.
        m_rows = std::move(next);
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
    } else {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
    }
    Q_EMIT figuresChanged();
}

int MeetingStorageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MeetingStorageModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const StorageEntry& row = m_rows[index.row()];
    switch (role) {
    case MeetingIdRole:
        return uuidText(row.meeting.id);
    case TitleRole:
        return row.meeting.title;
    case DateTextRole:
        return localeDateText(row.meeting.date, dateSkeleton::abbreviatedMonthDayYear);
    case DurationTextRole:
        return row.meeting.formattedDuration();
    case AudioSizeRole:
        return row.audioSize;
    case SizeTextRole:
        // A size below 1 gives an empty text, not a label for zero bytes.
        return row.audioSize >= 1 ? MeetingStorage::byteCountText(row.audioSize) : QString();
    case SelectedRole:
        return m_selection.contains(row.meeting.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> MeetingStorageModel::roleNames() const
{
    return {{MeetingIdRole, "meetingId"},       {TitleRole, "title"},         {DateTextRole, "dateText"},
            {DurationTextRole, "durationText"}, {AudioSizeRole, "audioSize"}, {SizeTextRole, "sizeText"},
            {SelectedRole, "selected"}};
}

void MeetingStorageModel::setSortOrder(StorageSortOrder order)
{
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    beginResetModel();
    m_rows = MeetingStorage::sorted(currentMeetings(), m_sortOrder);
    endResetModel();
    Q_EMIT sortOrderChanged();
    Q_EMIT figuresChanged();
}

void MeetingStorageModel::setSortOrderIndex(int index)
{
    // Positions are those of sortOrderTexts(), which walks the same array, so an index into that
    // list fits here. Others, such as the -1 of a combo box without a choice, are ignored.
    if (index >= 0 && index < int(std::size(MeetingStorage::allSortOrders)))
        setSortOrder(MeetingStorage::allSortOrders[index]);
}

QStringList MeetingStorageModel::sortOrderTexts() const
{
    QStringList texts;
    for (StorageSortOrder order : MeetingStorage::allSortOrders)
        texts << MeetingStorage::sortOrderText(order);
    return texts;
}

int MeetingStorageModel::meetingCount() const
{
    return int(m_rows.size());
}

QString MeetingStorageModel::totalDurationText() const
{
    return MeetingStorage::totalDurationText(currentMeetings());
}

QString MeetingStorageModel::totalStorageText() const
{
    // Works from the loaded rows, whereas the total duration asks the application state for its
    // meetings again.
    return MeetingStorage::byteCountText(MeetingStorage::totalAudioBytes(m_rows));
}

void MeetingStorageModel::toggle(const QString& meetingId)
{
    const std::optional<QUuid> id = parseUuidText(meetingId);
    if (!id)
        return;
    // remove() tells whether the id was present, so a selected id leaves the set and another one
    // enters it.
    if (!m_selection.remove(*id))
        m_selection.insert(*id);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].meeting.id == *id)
            Q_EMIT dataChanged(index(i), index(i), {SelectedRole});
    }
    Q_EMIT selectionChanged();
}

bool MeetingStorageModel::isSelected(const QString& meetingId) const
{
    const std::optional<QUuid> id = parseUuidText(meetingId);
    return id && m_selection.contains(*id);
}

void MeetingStorageModel::deleteMeetings(const QList<Meeting>& meetings)
{
    if (!m_appState)
        return;
    // If deleteMeeting() emits meetingsChanged directly, reload() rewrites m_rows during this
    // loop, so the list passed in must not refer to the rows.
    for (const Meeting& meeting : meetings)
        m_appState->deleteMeeting(meeting);
}

void MeetingStorageModel::deleteSelected()
{
    const QList<QUuid> ids(m_selection.cbegin(), m_selection.cend());
    deleteMeetings(MeetingStorage::meetingsToDelete(ids, currentMeetings()));
    // Cleared after the deletions, so a reload they cause still reads the old selection; the
    // dataChanged below makes the remaining rows read it again.
    m_selection.clear();
    Q_EMIT selectionChanged();
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
}

void MeetingStorageModel::beginClearAll()
{
    // Records the meetings present now. The id of one added before the confirmation is not in this
    // list, so confirmClearAll() does not ask for its deletion.
    m_clearAllIds.clear();
    for (const Meeting& meeting : currentMeetings())
        m_clearAllIds << meeting.id;
    Q_EMIT clearAllChanged();
}

void MeetingStorageModel::confirmClearAll()
{
    // Empties the pending list before anything is deleted, so handlers running meanwhile find no
    // pending request and a second confirmation has no ids to pass on.
    const QList<QUuid> counted = std::exchange(m_clearAllIds, {});
    deleteMeetings(MeetingStorage::meetingsToDelete(counted, currentMeetings()));
    // The whole selection goes, including ids of meetings that were added after beginClearAll()
    // and stay.
    m_selection.clear();
    Q_EMIT clearAllChanged();
    Q_EMIT selectionChanged();
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
}

void MeetingStorageModel::cancelClearAll()
{
    m_clearAllIds.clear();
    Q_EMIT clearAllChanged();
}

StoragePreview MeetingStorageModel::preview(const QString& meetingId) const
{
    const std::optional<QUuid> id = parseUuidText(meetingId);
    // Returned with its default values when the text is no id or no row has that id.
    StoragePreview preview;
    if (!id)
        return preview;
    for (const StorageEntry& row : m_rows) {
        if (row.meeting.id != *id)
            continue;
        preview.meetingId = uuidText(row.meeting.id);
        preview.title = row.meeting.title;
        preview.dateText = localeDateText(row.meeting.date, dateSkeleton::abbreviatedMonthDayYearTime);
        preview.durationText = row.meeting.formattedDuration();
        // Asks for the size again instead of taking row.audioSize, so the preview does not depend
        // on when the rows were loaded.
        preview.audioSize = MeetingStorage::audioSize(row.meeting);
        preview.sizeText =
            preview.audioSize >= 1 ? MeetingStorage::byteCountText(preview.audioSize) : QString();
        const std::optional<QString> summary = MeetingStorage::summarySnippet(row.meeting);
        const std::optional<QString> transcript = MeetingStorage::transcriptSnippet(row.meeting);
        // The flag tells a missing summary from an empty one, since both leave the snippet empty;
        // the transcript is treated alike.
        preview.hasSummary = summary.has_value();
        preview.summarySnippet = summary.value_or(QString());
        preview.hasTranscript = transcript.has_value();
        preview.transcriptSnippet = transcript.value_or(QString());
        break;
    }
    return preview;
}

void MeetingStorageModel::deleteFromPreview(const QString& meetingId)
{
    const std::optional<QUuid> id = parseUuidText(meetingId);
    if (!id)
        return;
    deleteMeetings(MeetingStorage::meetingsToDelete({*id}, currentMeetings()));
    // Unlike deleteSelected(), this takes just the one id out of the selection, and signals only
    // if it was there.
    if (m_selection.remove(*id))
        Q_EMIT selectionChanged();
}

} // namespace corvinta
