#pragma once
// The meeting list as screens see it: one row per meeting, newest first, with the fields a list
// or calendar draws as roles. The application state owns it and changes it by row, so a
// library of a thousand meetings is never copied into QML on a change. A screen that needs a
// whole record reads it on demand (AppState.meetingById).
//
//   MeetingListModel model;
//   model.reset(store.loadMeetings());
//   model.prepend(meeting);            // one inserted row
//   model.replace(meeting);            // one changed row, found by id
//
// Main thread only.
#include "Meeting.h"

#include <QAbstractListModel>
#include <QList>

namespace corvinta {

class MeetingListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        DateRole,
        DurationRole, // seconds
        FormattedDurationRole,
        BriefSummaryRole,
        HasSummaryRole,
        HasAudioRole,
        HasVisualWalkRole,
        SegmentCountRole,
        SpeakerCountRole,
        ScreenshotCountRole,
        UserNoteCountRole,
    };
    Q_ENUM(Role)

    explicit MeetingListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_meetings.size()); }
    const QList<Meeting>& meetings() const { return m_meetings; }
    // The row of the meeting with that id, or -1.
    Q_INVOKABLE int indexOfId(const QString& meetingId) const;
    int indexOf(const QUuid& id) const;

    // Replaces every row (a reload).
    void reset(QList<Meeting> meetings);
    void prepend(const Meeting& meeting);
    // Replaces the row with the same id; false when there is none.
    bool replace(const Meeting& meeting);
    // Removes the row with that id; false when there is none.
    bool remove(const QUuid& id);

Q_SIGNALS:
    void countChanged();

private:
    QList<Meeting> m_meetings;
};

} // namespace corvinta
