#pragma once
// The quick notes as screens see them: one row per note in the order the state keeps them
// (newest first), the note's fields as roles, changed by row.
//
//   QuickNoteListModel model;
//   model.reset(notes);
//   model.prepend(note);
//   model.update(id, [](QuickNote& n) { n.isPinned = true; });   // one changed row
//
// Main thread only.
#include "QuickNote.h"

#include <QAbstractListModel>
#include <QList>
#include <functional>

namespace corvinta {

class QuickNoteListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TextRole,
        DateRole,
        MeetingIdRole, // empty when the note belongs to no meeting
        IsPinnedRole,
        FormattedTimeRole,
    };
    Q_ENUM(Role)

    explicit QuickNoteListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_notes.size()); }
    const QList<QuickNote>& notes() const { return m_notes; }
    Q_INVOKABLE int indexOfId(const QString& noteId) const;
    int indexOf(const QUuid& id) const;

    void reset(QList<QuickNote> notes);
    void prepend(const QuickNote& note);
    // Applies `change` to the note with that id and reports the row when the note differs
    // afterwards; false when there is no such note or nothing changed.
    bool update(const QUuid& id, const std::function<void(QuickNote&)>& change);
    // Removes every note with that id (a notes file may hold one twice); false when none has it.
    bool remove(const QUuid& id);

Q_SIGNALS:
    void countChanged();

private:
    QList<QuickNote> m_notes;
};

} // namespace corvinta
