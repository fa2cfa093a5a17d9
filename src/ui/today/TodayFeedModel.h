#pragma once
// What the home feed shows: the greeting, the date line, today's two lists, the empty state,
// whether a new recording may start, and the recording start itself.
//
//   TodayFeedModel { id: feed; appState: root.appState }
//   Repeater { model: feed.upcoming; delegate: TodayMeetingRow { ... } }
//
// Main thread only. The lists are worked out again whenever the meetings, the recording or the
// processing state change; the clock passing a meeting's time does not move it by itself.
#include "AppState.h"
#include "ConnectionSet.h"
#include "Meeting.h"
#include "TodayFeed.h"
#include "UserCalendar.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

// One of today's two lists, with what each row shows.
class TodayMeetingsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The feed model owns its lists")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        MeetingIdRole = Qt::UserRole + 1,
        TitleRole,
        TimeTextRole,
        ExcerptRole, // empty when there is none
        ChipIconsRole,
        ChipLabelsRole,
    };
    TodayMeetingsModel(MeetingRowStyle style, QObject* parent);

    int count() const { return int(m_rows.size()); }
    // Rows are kept by meeting id: a row that stays is changed in place (moved where its order
    // changed), the others are removed or inserted; the model is never reset.
    void setMeetings(const QList<Meeting>& meetings, const UserCalendar& calendar);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    struct Row
    {
        QString id;
        QString title;
        QString timeText;
        QString excerpt;
        QStringList chipIcons;
        QStringList chipLabels;

        friend bool operator==(const Row&, const Row&) = default;
    };
    MeetingRowStyle m_style;
    QList<Row> m_rows;
};

class TodayFeedModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(corvinta::TodayMeetingsModel* upcoming READ upcoming CONSTANT)
    Q_PROPERTY(corvinta::TodayMeetingsModel* past READ past CONSTANT)
    Q_PROPERTY(QString greeting READ greeting NOTIFY feedChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY feedChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY feedChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY feedChanged)
    Q_PROPERTY(bool canStartRecording READ canStartRecording NOTIFY feedChanged)
public:
    explicit TodayFeedModel(QObject* parent = nullptr);

    // Tests pass a fixed clock, time zone and locale; the default is the user's.
    void setCalendar(const UserCalendar& calendar);

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* state);
    TodayMeetingsModel* upcoming() const { return m_upcoming; }
    TodayMeetingsModel* past() const { return m_past; }
    QString greeting() const;
    QString dateText() const;
    QString countText() const;
    bool showsEmptyState() const;
    bool canStartRecording() const;

    // Clears a pending error and starts an audio-only recording, unless one runs or is starting.
    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void importAudio(const QUrl& url);
    Q_INVOKABLE void deleteMeeting(const QString& meetingId);
    // "m:ss" of a duration in seconds, minutes not wrapped.
    Q_INVOKABLE QString timeLabel(double seconds) const;

Q_SIGNALS:
    void appStateChanged();
    void feedChanged();

private:
    void reload();

    QPointer<AppState> m_appState;
    UserCalendar m_calendar;
    ConnectionSet m_appStateLinks;
    TodayMeetingsModel* m_upcoming;
    TodayMeetingsModel* m_past;
};

} // namespace corvinta
