/*
 * Keeps the notes in one list and tells attached views of each change as narrowly as it can:
 * reset() replaces everything, while prepend(), update() and remove() announce just the rows they
 * touch. Changes to the number of rows sit between begin and end calls, which views need to keep
 * their indexes right. Ids lead to rows through a linear search, so a row number holds only until
 * the next insertion, removal or reset.
 */
#include "QuickNoteListModel.h"

#include "RecordIds.h"

namespace corvinta {

QuickNoteListModel::QuickNoteListModel(QObject* parent) : QAbstractListModel(parent) {}

int QuickNoteListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_notes.size());
}

QVariant QuickNoteListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QuickNote& n = m_notes[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return n.text;
    case IdRole:
        return n.idText();
    case DateRole:
        return n.date;
    case MeetingIdRole:
        return n.meetingIdText();
    case IsPinnedRole:
        return n.isPinned;
    case FormattedTimeRole:
        return n.formattedTime();
    default:
        return {};
    }
}

QHash<int, QByteArray> QuickNoteListModel::roleNames() const
{
    return {{IdRole, "noteId"},           {TextRole, "text"},         {DateRole, "date"},
            {MeetingIdRole, "meetingId"}, {IsPinnedRole, "isPinned"}, {FormattedTimeRole, "formattedTime"}};
}

int QuickNoteListModel::indexOfId(const QString& noteId) const
{
    const auto id = parseUuidText(noteId);
    // Text that parseUuidText() turns down gives -1, the same answer as an unknown id.
    return id ? indexOf(*id) : -1;
}

int QuickNoteListModel::indexOf(const QUuid& id) const
{
    for (int i = 0; i < m_notes.size(); ++i) {
        if (m_notes[i].id == id)
            return i;
    }
    return -1;
}

void QuickNoteListModel::reset(QList<QuickNote> notes)
{
    const int before = count();
    beginResetModel();
    m_notes = std::move(notes);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

void QuickNoteListModel::prepend(const QuickNote& note)
{
    beginInsertRows({}, 0, 0);
    m_notes.prepend(note);
    endInsertRows();
    Q_EMIT countChanged();
}

bool QuickNoteListModel::update(const QUuid& id, const std::function<void(QuickNote&)>& change)
{
    const int row = indexOf(id);
    if (row < 0)
        return false;
    // The change works on a copy, so the old note is still there to compare with and an unchanged
    // one sends no dataChanged.
    QuickNote changedNote = m_notes[row];
    change(changedNote);
    if (changedNote == m_notes[row])
        return false;
    m_notes[row] = changedNote;
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed);
    return true;
}

bool QuickNoteListModel::remove(const QUuid& id)
{
    bool removed = false;
    // From the end, one run of neighbouring rows at a time, so the rows before stay where they are.
    for (int last = int(m_notes.size()) - 1; last >= 0; --last) {
        if (m_notes[last].id != id)
            continue;
        int first = last;
        while (first > 0 && m_notes[first - 1].id == id)
            --first;
        beginRemoveRows({}, first, last);
        m_notes.remove(first, last - first + 1);
        endRemoveRows();
        removed = true;
        // The loop's own step then moves to the row before the run: with ids X A A Y A, removing A
        // takes row 4, then rows 1 to 2, and ends at row 0.
        last = first;
    }
    if (removed)
        Q_EMIT countChanged();
    return removed;
}

} // namespace corvinta
