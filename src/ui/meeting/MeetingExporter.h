#pragma once
// The export options sheet's side in C++: the defaults and availability of the six sections
// for one meeting, the proposed file, and the export itself to the file the save dialog
// chose, with the meeting's own screenshot folder from the application state.
//
//   MeetingExporter { id: exporter; appState: root.appState; meetingId: root.meetingId }
//   exporter.start(options, MeetingExporter.Pdf, fileUrl)   // finished(ok, path, message) follows
//
// A chosen file that exists is not written until the user says so: start() then only sets
// replaceFileName, and confirmReplace() or cancelReplace() answers (the save dialog asks
// nothing itself). A failed export, and one whose meeting has gone meanwhile, leaves its
// sentence in errorMessage until dismissError().
//
// Main thread only; the export service does the slow parts off it.
#include "AppState.h"
#include "ExportOptions.h"
#include "Meeting.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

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
    // The name of the existing file an export waits to replace; empty while none waits.
    Q_PROPERTY(QString replaceFileName READ replaceFileName NOTIFY replaceFileNameChanged)
    // The sentence of the last export that failed; empty once dismissed.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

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
    QString replaceFileName() const;
    QString errorMessage() const { return m_errorMessage; }

    // The sections as the sheet starts: every section with content, the transcript off.
    Q_INVOKABLE QVariantList smartDefaults() const;
    // Whether the meeting has content for each section.
    Q_INVOKABLE QVariantList availability() const;
    Q_INVOKABLE QString proposedFileName(int format) const;
    // The proposed file inside `folder` (a local folder's URL), whatever the title holds.
    Q_INVOKABLE QUrl proposedFileUrl(const QUrl& folder, int format) const;
    Q_INVOKABLE QString formatText(int format) const;
    // The file the save dialog chose, as a local file's URL; empty when no name was given.
    // See chosenFilePath().
    Q_INVOKABLE QUrl chosenFileUrl(const QUrl& folder, const QUrl& selected, int format) const;
    // Exports to `file` with the flags (in Section order); finished() follows, unless the file
    // exists: then the export waits for confirmReplace() (or cancelReplace()).
    Q_INVOKABLE void start(const QVariantList& flags, int format, const QUrl& file);
    Q_INVOKABLE void confirmReplace();
    Q_INVOKABLE void cancelReplace();
    Q_INVOKABLE void dismissError();

    static ExportOptions smartDefaults(const Meeting& meeting);
    static QList<bool> availability(const Meeting& meeting);
    static ExportOptions optionsFromFlags(const QVariantList& flags);
    static QString screenshotsSubtitle(int count);
    // The path of the file the save dialog chose in `folder`. A name typed into Qt's own
    // dialog reaches `selected` as the folder's path and the text joined into a URL without a
    // scheme, which takes "#" and "?" for its own parts; this undoes that and reads the text
    // as a file name would be: an absolute path as it is, "~" as the home folder, anything
    // else inside `folder`. A name without an extension gets the format's. Empty when the
    // text was empty.
    static QString chosenFilePath(const QUrl& folder, const QUrl& selected, int format);

Q_SIGNALS:
    void appStateChanged();
    void meetingIdChanged();
    void busyChanged();
    void replaceFileNameChanged();
    void errorMessageChanged();
    void finished(bool ok, const QString& path, const QString& message);

private:
    struct Request
    {
        ExportOptions options;
        int format = Pdf;
        QString path;
    };

    Meeting meeting() const;
    void setBusy(bool busy);
    void setErrorMessage(const QString& message);
    void begin(const Request& request);
    static QCoro::Task<> run(QPointer<MeetingExporter> self, Meeting meeting, QString screenshotsDir,
                             ExportOptions options, int format, QString path);

    QPointer<AppState> m_appState;
    QString m_meetingId;
    bool m_busy = false;
    std::optional<Request> m_waitingToReplace;
    QString m_errorMessage;
};

} // namespace corvinta
