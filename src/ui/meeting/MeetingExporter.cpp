/*
 * Takes one meeting from the options sheet to a written PDF or Markdown file. start() packs the
 * flags, format and path into a Request, which goes straight to begin() or is parked in
 * m_waitingToReplace until confirmReplace() or cancelReplace() settles it. begin() looks the
 * meeting up again and hands copies to the coroutine run(), which awaits the export service and
 * reports through busy, errorMessage and finished(). The save dialog's answer is turned into a
 * usable path by chosenFilePath(), which start() does not call itself.
 */
#include "MeetingExporter.h"

#include "ExportFormat.h"
#include "ExportService.h"
#include "MeetingExportData.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvinta {

namespace {
// A missing text and an empty one both count as no content; a text of spaces alone counts as
// content.
bool present(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

ExportFormat exportFormat(int format)
{
    // Any number other than Markdown gives PDF, so a stray int from QML still has a format. run()
    // makes the same comparison.
    return format == MeetingExporter::Markdown ? ExportFormat::Markdown : ExportFormat::Pdf;
}
} // namespace

MeetingExporter::MeetingExporter(QObject* parent) : QObject(parent) {}

QUrl MeetingExporter::documentsFolder()
{
    // A home without a documents folder (no desktop session ever made one) gets the save
    // dialog in the home folder itself: the dialog lists a folder that is not there as the
    // folder it was started from, under the missing folder's name.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QUrl::fromLocalFile(documents);
    return QUrl::fromLocalFile(QDir::homePath());
}

void MeetingExporter::setAppState(AppState* state)
{
    if (m_appState == state)
        return;
    m_appState = state;
    Q_EMIT appStateChanged();
    // title and screenshotsSubtitle are read through the application state but notify with
    // meetingIdChanged, so a new state has to emit it although the id stays the same.
    Q_EMIT meetingIdChanged();
}

void MeetingExporter::setMeetingId(const QString& id)
{
    if (m_meetingId == id)
        return;
    m_meetingId = id;
    Q_EMIT meetingIdChanged();
}

Meeting MeetingExporter::meeting() const
{
    // A null id stands for "no meeting"; start() and begin() test for it.
    return m_appState ? m_appState->meetingById(m_meetingId) : Meeting(QUuid());
}

ExportOptions MeetingExporter::smartDefaults(const Meeting& meeting)
{
    ExportOptions options;
    options.includeBriefSummary = present(meeting.briefSummary);
    options.includeMeetingNotes = present(meeting.summary);
    options.includeTranscript = false;
    options.includeUserNotes = !meeting.userNotes.isEmpty();
    options.includeScreenshots = !meeting.screenshots.isEmpty();
    options.includeVisualWalk = present(meeting.visualWalk);
    return options;
}

QList<bool> MeetingExporter::availability(const Meeting& meeting)
{
    // The positions are those of the Section enum, which optionsFromFlags() uses as indexes. An
    // entry moved here would describe another section.
    return {present(meeting.briefSummary),         present(meeting.summary),
            !meeting.transcriptSegments.isEmpty(), !meeting.userNotes.isEmpty(),
            !meeting.screenshots.isEmpty(),        present(meeting.visualWalk)};
}

ExportOptions MeetingExporter::optionsFromFlags(const QVariantList& flags)
{
    // A list that is too short reads as off for the sections it lacks: with two flags, only the
    // brief summary and the meeting notes can be on.
    const auto flag = [&flags](int i) { return i < flags.size() && flags[i].toBool(); };
    ExportOptions options;
    options.includeBriefSummary = flag(BriefSummary);
    options.includeMeetingNotes = flag(MeetingNotes);
    options.includeTranscript = flag(Transcript);
    options.includeUserNotes = flag(UserNotes);
    options.includeScreenshots = flag(Screenshots);
    options.includeVisualWalk = flag(VisualWalk);
    return options;
}

QString MeetingExporter::screenshotsSubtitle(int count)
{
    // Only 1 takes the singular: "0 screen captures taken", "1 screen capture taken".
    return QString::number(count) + QStringLiteral(" screen capture") +
           (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" taken");
}

QVariantList MeetingExporter::smartDefaults() const
{
    const ExportOptions o = smartDefaults(meeting());
    // Same order as availability(), so the list can be passed back to start() as flags.
    return {o.includeBriefSummary, o.includeMeetingNotes, o.includeTranscript,
            o.includeUserNotes,    o.includeScreenshots,  o.includeVisualWalk};
}

QVariantList MeetingExporter::availability() const
{
    QVariantList result;
    for (bool available : availability(meeting()))
        result.append(available);
    return result;
}

QString MeetingExporter::proposedFileName(int format) const
{
    return ExportService::proposedFileName(title(), exportFormat(format));
}

QUrl MeetingExporter::proposedFileUrl(const QUrl& folder, int format) const
{
    // Built from the path, so "#", "%" and "?" in the name stay part of it.
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(proposedFileName(format)));
}

QString MeetingExporter::chosenFilePath(const QUrl& folder, const QUrl& selected, int format)
{
    const QString suffix =
        exportFormat(format) == ExportFormat::Markdown ? QStringLiteral("md") : QStringLiteral("pdf");
    QString path;
    if (selected.isLocalFile()) {
        path = selected.toLocalFile();
    } else {
        // Put the text together again from the parts the URL split it into.
        QString text;
        // Text that starts with two slashes has its first part read as the URL's authority, which
        // path() leaves out.
        if (!selected.authority().isEmpty())
            text += QStringLiteral("//") + selected.authority(QUrl::PrettyDecoded);
        text += selected.path(QUrl::FullyDecoded);
        // The query goes before the fragment, as the URL was split: "/docs/Plan?A#2" comes apart
        // as "/docs/Plan", "A" and "2" and is joined again in that order. hasQuery() is also true
        // for a bare "?" at the end, so a name such as "Why?" keeps its mark.
        if (selected.hasQuery())
            text += u'?' + selected.query(QUrl::FullyDecoded);
        if (selected.hasFragment())
            text += u'#' + selected.fragment(QUrl::FullyDecoded);
        const QString folderPath = folder.toLocalFile();
        // The root folder already ends in a slash; a second one would make a prefix that no longer
        // matches.
        const QString prefix = folderPath.endsWith(u'/') ? folderPath : folderPath + u'/';
        // With the folder /home/u, a typed /tmp/x arrives as /home/u//tmp/x, and taking off
        // "/home/u/" leaves the absolute path. Text that does not start with the folder is kept
        // whole.
        QString typed = text.startsWith(prefix) ? text.mid(prefix.size()) : text;
        // Trimming serves this test only; spaces around a real name stay in it.
        if (typed.trimmed().isEmpty())
            return QString();
        // Only "~" alone or before a slash means the home folder. A name such as "~draft" is an
        // ordinary file in the chosen folder.
        if (typed == u'~')
            typed = QDir::homePath();
        else if (typed.startsWith(QStringLiteral("~/")))
            typed = QDir::homePath() + typed.mid(1);
        path = QDir(folderPath).absoluteFilePath(typed);
    }
    // Resolves "." and ".." and drops a trailing slash, so "sub/" is read as a file called "sub".
    path = QDir::cleanPath(path);
    if (path.isEmpty() || QFileInfo(path).fileName().isEmpty())
        return QString();
    // Any extension already there is kept, also one that does not fit the format: "notes" becomes
    // "notes.pdf", "notes.txt" stays.
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + suffix;
    return path;
}

QUrl MeetingExporter::chosenFileUrl(const QUrl& folder, const QUrl& selected, int format) const
{
    const QString path = chosenFilePath(folder, selected, format);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QString MeetingExporter::formatText(int format) const
{
    return exportFormatText(exportFormat(format));
}

QString MeetingExporter::replaceFileName() const
{
    return m_waitingToReplace ? QFileInfo(m_waitingToReplace->path).fileName() : QString();
}

void MeetingExporter::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void MeetingExporter::setErrorMessage(const QString& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void MeetingExporter::start(const QVariantList& flags, int format, const QUrl& file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : QString();
    // Without a local path or an application state the call ends silently, with neither finished()
    // nor an error sentence.
    if (path.isEmpty() || !m_appState)
        return;
    const Request request{optionsFromFlags(flags), format, path};
    // A meeting that is already gone skips the question: begin() reports the deletion and leaves
    // the existing file alone.
    if (QFileInfo::exists(path) && !meeting().id.isNull()) {
        m_waitingToReplace = request;
        Q_EMIT replaceFileNameChanged();
        return;
    }
    begin(request);
}

void MeetingExporter::confirmReplace()
{
    if (!m_waitingToReplace)
        return;
    // Copied before the reset destroys it. The reset comes before the signal, so listeners read an
    // empty replaceFileName and a repeated confirmReplace() finds nothing to do.
    const Request request = *m_waitingToReplace;
    m_waitingToReplace.reset();
    Q_EMIT replaceFileNameChanged();
    begin(request);
}

void MeetingExporter::cancelReplace()
{
    if (!m_waitingToReplace)
        return;
    // The request is simply dropped; no finished() follows a cancelled replacement.
    m_waitingToReplace.reset();
    Q_EMIT replaceFileNameChanged();
}

void MeetingExporter::dismissError()
{
    setErrorMessage(QString());
}

void MeetingExporter::begin(const Request& request)
{
    if (!m_appState)
        return;
    // Looked up now and not in start(), because an answer to the replace question can come much
    // later.
    const Meeting record = meeting();
    if (record.id.isNull()) {
        // Deleted while the save dialog was open (or while a replacement waited).
        const QString message = ExportService::failureSentence(exportFormat(request.format), request.path,
                                                               QStringLiteral("the meeting was deleted"));
        setErrorMessage(message);
        Q_EMIT finished(false, request.path, message);
        return;
    }
    setErrorMessage(QString());
    // Has to come before run(): a QCoro task starts at once and could finish before the call
    // returns, and its setBusy(false) would then be overwritten.
    setBusy(true);
    run(QPointer<MeetingExporter>(this), record, m_appState->screenshotsPath(record.id), request.options,
        request.format, request.path);
}

// Static, with every argument by value, because the coroutine outlives begin() and perhaps the
// exporter too. Its frame owns the copies, and the QPointer tells whether there is still somebody
// to report to.
QCoro::Task<> MeetingExporter::run(QPointer<MeetingExporter> self, Meeting meeting, QString screenshotsDir,
                                   ExportOptions options, int format, QString path)
{
    MeetingExportData data = MeetingExportData::from(meeting, screenshotsDir);
    ExportService& service = ExportService::shared();
    QCoro::Task<ExportService::Outcome> running = format == Markdown
                                                      ? service.exportMarkdown(std::move(data), options, path)
                                                      : service.exportPDF(std::move(data), options, path);
    const ExportService::Outcome outcome = co_await running;
    // The exporter was destroyed during the export. The export has run to its end all the same;
    // only the report is dropped.
    if (!self)
        co_return;
    // Busy and the error sentence are settled before finished(), so a slot on that signal sees the
    // final state and can start another export.
    self->setBusy(false);
    if (!outcome.ok)
        self->setErrorMessage(outcome.errorMessage);
    Q_EMIT self->finished(outcome.ok, path, outcome.errorMessage);
}

} // namespace corvinta
