#pragma once
// The export options sheet's side in C++: the defaults and availability of the six sections
// for one meeting, the proposed file name, and the export itself to the file the save dialog
// chose, with the meeting's own screenshot folder from the application state.
//
//   MeetingExporter { id: exporter; appState: root.appState; meetingId: root.meetingId }
//   exporter.start(options, MeetingExporter.Pdf, fileUrl)   // finished(ok, message) follows
//
// Main thread only; the export service does the slow parts off it.
#include "AppState.h"
#include "ExportOptions.h"
#include "Meeting.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class MeetingExporter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString meetingId READ meetingId WRITE setMeetingId NOTIFY meetingIdChanged)
    Q_PROPERTY(QString title READ title NOTIFY meetingIdChanged)
    Q_PROPERTY(QString screenshotsSubtitle READ screenshotsSubtitle NOTIFY meetingIdChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Where the save dialog starts: the user's documents folder.
    Q_PROPERTY(QUrl documentsFolder READ documentsFolder CONSTANT)

public:
    enum Format { Pdf, Markdown };
    Q_ENUM(Format)
    // The six sections, in the sheet's order.
    enum Section { BriefSummary, MeetingNotes, Transcript, UserNotes, Screenshots, VisualWalk };
    Q_ENUM(Section)

    explicit MeetingExporter(QObject* parent = nullptr);

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* state);
    QString meetingId() const { return m_meetingId; }
    void setMeetingId(const QString& id);
    QString title() const { return meeting().title; }
    QString screenshotsSubtitle() const { return screenshotsSubtitle(int(meeting().screenshots.size())); }
    bool busy() const { return m_busy; }
    static QUrl documentsFolder();

    // The sections as the sheet starts: every section with content, the transcript off.
    Q_INVOKABLE QVariantList smartDefaults() const;
    // Whether the meeting has content for each section.
    Q_INVOKABLE QVariantList availability() const;
    Q_INVOKABLE QString proposedFileName(int format) const;
    Q_INVOKABLE QString formatText(int format) const;
    // Exports to `file` with the flags (in Section order); finished() follows.
    Q_INVOKABLE void start(const QVariantList& flags, int format, const QUrl& file);

    static ExportOptions smartDefaults(const Meeting& meeting);
    static QList<bool> availability(const Meeting& meeting);
    static ExportOptions optionsFromFlags(const QVariantList& flags);
    static QString screenshotsSubtitle(int count);

Q_SIGNALS:
    void appStateChanged();
    void meetingIdChanged();
    void busyChanged();
    void finished(bool ok, const QString& path, const QString& message);

private:
    Meeting meeting() const;
    void setBusy(bool busy);
    static QCoro::Task<> run(QPointer<MeetingExporter> self, Meeting meeting, QString screenshotsDir,
                             ExportOptions options, int format, QString path);

    QPointer<AppState> m_appState;
    QString m_meetingId;
    bool m_busy = false;
};

} // namespace corvinta
