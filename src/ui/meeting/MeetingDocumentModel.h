#pragma once
// What the meeting document shows of one meeting: the live record (looked up by id in
// AppState.meetings whenever that meeting's row changes, the snapshot when it is gone; a
// change of another meeting changes nothing here), the sections and the one to
// start on, the header's texts, the notes' empty states and buttons, the visual walk's segments
// and the transcript rows under the filter (a list model the view builds lazily). Its actions (regenerate the
// notes, build the visual walk, delete) go to the application state.
//
//   MeetingDocumentModel { id: doc; appState: root.appState; meetingId: root.meetingId }
//   Repeater { model: doc.sections; ... }
//
// Main thread only. The pure rules are static, so tests can read them as tables.
#include "AppState.h"
#include "ConnectionSet.h"
#include "Meeting.h"
#include "MeetingListModel.h"
#include "TimeLabel.h"
#include "TranscriptRowsModel.h"
#include "TranscriptSegment.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class MeetingDocumentModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString meetingId READ meetingId WRITE setMeetingId NOTIFY meetingIdChanged)
    Q_PROPERTY(corvinta::Meeting meeting READ liveMeeting NOTIFY meetingChanged)
    Q_PROPERTY(QString title READ title NOTIFY meetingChanged)
    Q_PROPERTY(QStringList sections READ sections NOTIFY meetingChanged)
    Q_PROPERTY(QString initialSection READ initialSection NOTIFY meetingChanged)
    // The shown sections one by one ("notes" is always shown).
    Q_PROPERTY(bool showsSummary READ showsSummary NOTIFY meetingChanged)
    Q_PROPERTY(bool showsUserNotes READ showsUserNotes NOTIFY meetingChanged)
    Q_PROPERTY(bool showsScreenshots READ showsScreenshots NOTIFY meetingChanged)
    Q_PROPERTY(bool showsTranscript READ showsTranscript NOTIFY meetingChanged)
    // The transcript filter and the rows it lets through.
    Q_PROPERTY(
        QString transcriptSearch READ transcriptSearch WRITE setTranscriptSearch NOTIFY transcriptChanged)
    Q_PROPERTY(corvinta::TranscriptRowsModel* transcriptRows READ transcriptRows CONSTANT)
    Q_PROPERTY(QString dateText READ dateText NOTIFY meetingChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY meetingChanged)
    Q_PROPERTY(bool hasTranscript READ hasTranscript NOTIFY meetingChanged)
    Q_PROPERTY(QString wordCountText READ wordCountText NOTIFY meetingChanged)
    Q_PROPERTY(bool notesMarkShown READ notesMarkShown NOTIFY meetingChanged)
    Q_PROPERTY(bool hasAudioFile READ hasAudioFile NOTIFY meetingChanged)
    Q_PROPERTY(QUrl audioFileUrl READ audioFileUrl NOTIFY meetingChanged)
    // Notes section.
    Q_PROPERTY(bool notesPresent READ notesPresent NOTIFY meetingChanged)
    Q_PROPERTY(QString notes READ notes NOTIFY meetingChanged)
    Q_PROPERTY(QString notesWordCountText READ notesWordCountText NOTIFY meetingChanged)
    Q_PROPERTY(QString notesEmptyText READ notesEmptyText NOTIFY notesStateChanged)
    Q_PROPERTY(QString notesEmptyButton READ notesEmptyButton NOTIFY notesStateChanged)
    Q_PROPERTY(bool regenerateEnabled READ regenerateEnabled NOTIFY notesStateChanged)
    Q_PROPERTY(bool isRegeneratingNotes READ isRegeneratingNotes NOTIFY notesStateChanged)
    // Summary section.
    Q_PROPERTY(bool briefSummaryPresent READ briefSummaryPresent NOTIFY meetingChanged)
    Q_PROPERTY(QString briefSummary READ briefSummary NOTIFY meetingChanged)
    // Screen captures and visual walk.
    Q_PROPERTY(int screenshotCount READ screenshotCount NOTIFY meetingChanged)
    Q_PROPERTY(QString screenshotCountText READ screenshotCountText NOTIFY meetingChanged)
    Q_PROPERTY(bool visualWalkPresent READ visualWalkPresent NOTIFY meetingChanged)
    Q_PROPERTY(QVariantList visualWalkSegments READ visualWalkSegments NOTIFY meetingChanged)
    Q_PROPERTY(QString screenshotsFolder READ screenshotsFolder NOTIFY meetingChanged)

public:
    // The notes section's empty state when there are no notes.
    struct NotesEmptyState
    {
        QString text;
        QString button; // "Generate Notes", "Go to Models", "Regenerate" or empty
    };

    explicit MeetingDocumentModel(QObject* parent = nullptr);

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* state);
    QString meetingId() const { return m_meetingId; }
    void setMeetingId(const QString& id);

    // The meeting to show: the one with the snapshot's id in the list, else the snapshot.
    Meeting liveMeeting() const;
    QString title() const { return liveMeeting().title; }
    QStringList sections() const { return shownSections(liveMeeting()); }
    QString initialSection() const { return initialSection(liveMeeting()); }
    QString dateText() const { return headerDateText(liveMeeting().date); }
    QString durationText() const { return liveMeeting().formattedDuration(); }
    bool hasTranscript() const { return !liveMeeting().transcriptSegments.isEmpty(); }
    QString wordCountText() const { return wordCountLabel(liveMeeting().fullTranscript()); }
    bool notesMarkShown() const { return liveMeeting().summary.has_value(); }
    bool hasAudioFile() const { return liveMeeting().audioFileURL.has_value(); }
    QUrl audioFileUrl() const { return liveMeeting().audioFileURL.value_or(QUrl()); }
    bool notesPresent() const { return isPresent(liveMeeting().summary); }
    QString notes() const { return liveMeeting().summary.value_or(QString()); }
    QString notesWordCountText() const { return wordCountLabel(notes()); }
    QString notesEmptyText() const;
    QString notesEmptyButton() const;
    bool regenerateEnabled() const;
    bool isRegeneratingNotes() const { return m_isRegeneratingNotes; }
    bool briefSummaryPresent() const { return isPresent(liveMeeting().briefSummary); }
    QString briefSummary() const { return liveMeeting().briefSummary.value_or(QString()); }
    int screenshotCount() const { return int(liveMeeting().screenshots.size()); }
    QString screenshotCountText() const { return captureCountText(screenshotCount()); }
    bool visualWalkPresent() const { return isPresent(liveMeeting().visualWalk); }
    // One map per segment: kind ("text" or "image"), text, url, caption, and `accepted` (the
    // image is an existing file inside the meeting's screenshot folder, links resolved).
    QVariantList visualWalkSegments() const;
    QString screenshotsFolder() const;

    bool showsSummary() const { return sections().contains(QStringLiteral("summary")); }
    bool showsUserNotes() const { return sections().contains(QStringLiteral("userNotes")); }
    bool showsScreenshots() const { return sections().contains(QStringLiteral("screenshots")); }
    bool showsTranscript() const { return sections().contains(QStringLiteral("transcript")); }
    QString transcriptSearch() const { return m_transcriptSearch; }
    void setTranscriptSearch(const QString& text);
    TranscriptRowsModel* transcriptRows() const { return m_transcriptRows; }
    // The transcript segments whose text contains `query` (case-insensitive), in stored order.
    Q_INVOKABLE QList<corvinta::TranscriptSegment> filteredSegments(const QString& query) const;

    // Actions.
    Q_INVOKABLE void regenerateNotes();
    Q_INVOKABLE void generateVisualWalk();
    Q_INVOKABLE void deleteMeeting();
    Q_INVOKABLE void goToModels();
    Q_INVOKABLE QString stripMarkers(const QString& document) const { return vwStripMarkers(document); }
    Q_INVOKABLE bool segmentPlaying(double startTime, double endTime, bool isPlaying,
                                    double currentTime) const
    {
        return isSegPlaying(startTime, endTime, isPlaying, currentTime);
    }
    Q_INVOKABLE QString timeText(double seconds) const { return formatTimeLabel(seconds); }
    Q_INVOKABLE QString noteTimeText(const QDateTime& when) const;

    // The rules, as pure functions.
    static bool isPresent(const std::optional<QString>& text) { return text && !text->isEmpty(); }
    static QStringList shownSections(const Meeting& meeting);
    static QString initialSection(const Meeting& meeting);
    // Pieces of the text split at blanks only, empty pieces dropped.
    static int wordCount(const QString& text);
    static QString wordCountLabel(const QString& text);
    static QString captureCountText(int count);
    static QString headerDateText(const QDateTime& date, const QLocale& locale = QLocale());
    // A meeting whose processing failed says why, and offers "Regenerate" to try again.
    static NotesEmptyState notesEmptyState(bool textModelReady, bool transcriptEmpty,
                                           const QString& processingFailure = QString());
    // "Regenerate" needs the text model, since it is the text model that writes the notes.
    static bool regenerateAllowed(bool isRegenerating, bool textModelReady)
    {
        return !isRegenerating && textModelReady;
    }
    static QString vwStripMarkers(const QString& document);
    static bool isSegPlaying(double startTime, double endTime, bool isPlaying, double currentTime);

Q_SIGNALS:
    void appStateChanged();
    void meetingIdChanged();
    void meetingChanged();
    void notesStateChanged();
    void transcriptChanged();
    // The meeting was deleted: the sheet showing it closes.
    void dismissRequested();

private:
    void takeSnapshot();
    // Looks the meeting up again and tells the view, when its row may have changed.
    void refreshLive();
    void linkList(MeetingListModel* list);
    bool textModelReady() const;
    void setRegeneratingNotes(bool running);
    static QCoro::Task<> runRegeneration(QPointer<MeetingDocumentModel> self, QPointer<AppState> state,
                                         QUuid id);
    static QCoro::Task<> runVisualWalk(QPointer<AppState> state, QUuid id);

    QPointer<AppState> m_appState;
    QString m_meetingId;
    Meeting m_snapshot{QUuid()};
    Meeting m_live{QUuid()}; // the record in the list, else the snapshot
    bool m_listed = false;   // m_live is the list's record
    TranscriptRowsModel* m_transcriptRows;
    bool m_isRegeneratingNotes = false;
    QString m_transcriptSearch;
    ConnectionSet m_appStateLinks;
};

} // namespace corvinta
