#include "MeetingExporter.h"

#include "ExportFormat.h"
#include "ExportService.h"
#include "MeetingExportData.h"

#include <QStandardPaths>

namespace corvinta {

namespace {
bool present(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}
} // namespace

MeetingExporter::MeetingExporter(QObject* parent) : QObject(parent) {}

QUrl MeetingExporter::documentsFolder()
{
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void MeetingExporter::setAppState(AppState* state)
{
    if (m_appState == state)
        return;
    m_appState = state;
    Q_EMIT appStateChanged();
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
    return {present(meeting.briefSummary),         present(meeting.summary),
            !meeting.transcriptSegments.isEmpty(), !meeting.userNotes.isEmpty(),
            !meeting.screenshots.isEmpty(),        present(meeting.visualWalk)};
}

ExportOptions MeetingExporter::optionsFromFlags(const QVariantList& flags)
{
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
    return QString::number(count) + QStringLiteral(" screen capture") +
           (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" taken");
}

QVariantList MeetingExporter::smartDefaults() const
{
    const ExportOptions o = smartDefaults(meeting());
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
    return ExportService::proposedFileName(title(),
                                           format == Markdown ? ExportFormat::Markdown : ExportFormat::Pdf);
}

QString MeetingExporter::formatText(int format) const
{
    return exportFormatText(format == Markdown ? ExportFormat::Markdown : ExportFormat::Pdf);
}

void MeetingExporter::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void MeetingExporter::start(const QVariantList& flags, int format, const QUrl& file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : QString();
    const Meeting record = meeting();
    if (path.isEmpty() || record.id.isNull() || !m_appState)
        return;
    setBusy(true);
    run(QPointer<MeetingExporter>(this), record, m_appState->screenshotsDirectory(record.id),
        optionsFromFlags(flags), format, path);
}

QCoro::Task<> MeetingExporter::run(QPointer<MeetingExporter> self, Meeting meeting, QString screenshotsDir,
                                   ExportOptions options, int format, QString path)
{
    MeetingExportData data = MeetingExportData::from(meeting, screenshotsDir);
    ExportService& service = ExportService::shared();
    QCoro::Task<ExportService::Outcome> running = format == Markdown
                                                      ? service.exportMarkdown(std::move(data), options, path)
                                                      : service.exportPDF(std::move(data), options, path);
    const ExportService::Outcome outcome = co_await running;
    if (!self)
        co_return;
    self->setBusy(false);
    Q_EMIT self->finished(outcome.ok, path, outcome.errorMessage);
}

} // namespace corvinta
