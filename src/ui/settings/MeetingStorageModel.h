#pragma once
// The meeting storage section's list and figures over AppState.meetings: one row per meeting
// in the chosen order, the three statistics, the ticked meetings, and the deletions.
//
//   MeetingStorageModel { id: storage; appState: root.appState }
//   ListView { model: storage; delegate: MeetingStorageRow { … } }
//   storage.beginClearAll(); … storage.confirmClearAll();   // the delete-all dialog
//
// Every change of the meeting list reads each audio file's size once and sorts on those
// figures; a deletion removes its rows (the list keeps its place), anything else resets the
// model. "Clear All" deletes exactly the meetings its dialog counted when it opened: a
// meeting processed while the dialog is open stays. Every deletion is AppState.deleteMeeting,
// one meeting after another.
//
// Main thread only.
#include "AppState.h"
#include "MeetingStorage.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

// One meeting as the delete preview shows it, captured when its delete control was used.
struct StoragePreview
{
    Q_GADGET
    Q_PROPERTY(QString meetingId MEMBER meetingId)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString dateText MEMBER dateText)
    Q_PROPERTY(QString durationText MEMBER durationText)
    Q_PROPERTY(qint64 audioSize MEMBER audioSize)
    Q_PROPERTY(QString sizeText MEMBER sizeText)
    Q_PROPERTY(bool hasSummary MEMBER hasSummary)
    Q_PROPERTY(QString summarySnippet MEMBER summarySnippet)
    Q_PROPERTY(bool hasTranscript MEMBER hasTranscript)
    Q_PROPERTY(QString transcriptSnippet MEMBER transcriptSnippet)
    QML_VALUE_TYPE(storagePreview)
public:
    QString meetingId; // empty: no meeting
    QString title;
    QString dateText; // with the time of day
    QString durationText;
    qint64 audioSize = 0;
    QString sizeText;
    bool hasSummary = false;
    QString summarySnippet;
    bool hasTranscript = false;
    QString transcriptSnippet;
};

class MeetingStorageModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(int sortOrder READ sortOrderIndex WRITE setSortOrderIndex NOTIFY sortOrderChanged)
    Q_PROPERTY(QStringList sortOrderTexts READ sortOrderTexts CONSTANT)
    Q_PROPERTY(int meetingCount READ meetingCount NOTIFY figuresChanged)
    Q_PROPERTY(QString totalDurationText READ totalDurationText NOTIFY figuresChanged)
    Q_PROPERTY(QString totalStorageText READ totalStorageText NOTIFY figuresChanged)
    Q_PROPERTY(int selectionCount READ selectionCount NOTIFY selectionChanged)
    Q_PROPERTY(QString deleteSelectedTitle READ deleteSelectedTitle NOTIFY selectionChanged)
    // The title of the open delete-all dialog: the number of meetings it counted.
    Q_PROPERTY(QString clearAllTitle READ clearAllTitle NOTIFY clearAllChanged)
public:
    enum Role {
        MeetingIdRole = Qt::UserRole + 1,
        TitleRole,
        DateTextRole,
        DurationTextRole,
        AudioSizeRole,
        SizeTextRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    explicit MeetingStorageModel(QObject* parent = nullptr);

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* state);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    StorageSortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(StorageSortOrder order);
    int sortOrderIndex() const { return int(m_sortOrder); }
    void setSortOrderIndex(int index);
    QStringList sortOrderTexts() const;

    int meetingCount() const;
    QString totalDurationText() const;
    QString totalStorageText() const;
    int selectionCount() const { return int(m_selection.size()); }
    QString deleteSelectedTitle() const { return MeetingStorage::deleteSelectedTitle(m_selection.size()); }
    QString clearAllTitle() const { return MeetingStorage::deleteAllTitle(m_clearAllIds.size()); }

    // The rows in their current order.
    const QList<StorageEntry>& rows() const { return m_rows; }

    // The tick box of a row: ticks or unticks the meeting.
    Q_INVOKABLE void toggle(const QString& meetingId);
    Q_INVOKABLE bool isSelected(const QString& meetingId) const;
    // "Delete": each ticked meeting that still exists, then the ticks are cleared.
    Q_INVOKABLE void deleteSelected();
    // The delete-all dialog: opening counts the meetings, "Delete All" deletes those.
    Q_INVOKABLE void beginClearAll();
    Q_INVOKABLE void confirmClearAll();
    Q_INVOKABLE void cancelClearAll();
    // The delete preview of one meeting (empty meetingId when there is none), and its delete.
    Q_INVOKABLE corvinta::StoragePreview preview(const QString& meetingId) const;
    Q_INVOKABLE void deleteFromPreview(const QString& meetingId);

Q_SIGNALS:
    void appStateChanged();
    void sortOrderChanged();
    void figuresChanged();
    void selectionChanged();
    void clearAllChanged();

private:
    void reload();
    void deleteMeetings(const QList<Meeting>& meetings);
    QList<Meeting> currentMeetings() const;

    QPointer<AppState> m_appState;
    QMetaObject::Connection m_meetingsConnection;
    StorageSortOrder m_sortOrder = StorageSortOrder::Newest;
    QList<StorageEntry> m_rows;
    QSet<QUuid> m_selection;
    QList<QUuid> m_clearAllIds;
};

} // namespace corvinta
