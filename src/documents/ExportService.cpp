#include "ExportService.h"

#include "Log.h"
#include "PDFRenderOperation.h"
#include "ScreenshotPaths.h"
#include "TextUtils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

namespace corvinta {

namespace {

// Writes the whole text or nothing; returns the error text, empty on success.
QString writeTextAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace

ExportService::ExportService(QObject* parent, int pdfTimeLimitMs)
    : QObject(parent), m_pdfTimeLimitMs(pdfTimeLimitMs)
{
}

ExportService::~ExportService()
{
    // Renders still in progress are abandoned with the service.
    qDeleteAll(m_activeRenders);
}

ExportService& ExportService::shared()
{
    static QPointer<ExportService> instance;
    if (!instance)
        instance = new ExportService(QCoreApplication::instance());
    return *instance;
}

namespace {
constexpr qsizetype kMaxFileNameBytes = 255;
constexpr qsizetype kLongestExtensionBytes = 4; // ".pdf"
} // namespace

QString ExportService::sanitizeFilename(const QString& title)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        // Control characters (line breaks, escapes) have no place in a file name.
        if (c.category() == QChar::Other_Control)
            continue;
        name += forbidden.contains(c) ? QLatin1Char('-') : c;
    }
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    // Blanks at both ends go, and dots at the start with them: a name beginning with a dot is
    // hidden, and ".." names the folder above.
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && (isBlank(name[start]) || name[start] == QLatin1Char('.')))
        ++start;
    while (end > start && isBlank(name[end - 1]))
        --end;
    name = name.mid(start, end - start);

    // The first 80 user-perceived characters: a cut never splits an emoji or an accented letter.
    name = corvinta::text::graphemePrefix(name, 80);
    // A file name holds at most 255 bytes, the extension included.
    const QList<QStringView> clusters = corvinta::text::graphemeClusters(name);
    qsizetype bytes = 0;
    qsizetype kept = 0;
    for (const QStringView cluster : clusters) {
        const qsizetype size = cluster.toUtf8().size();
        if (bytes + size > kMaxFileNameBytes - kLongestExtensionBytes)
            break;
        bytes += size;
        kept += cluster.size();
    }
    name.truncate(kept);
    return name.isEmpty() ? QStringLiteral("Meeting") : name;
}

QString ExportService::proposedFileName(const QString& title, ExportFormat format)
{
    return sanitizeFilename(title) + exportFormatExtension(format);
}

QString ExportService::failureSentence(ExportFormat format, const QString& path, const QString& reason)
{
    const QString what =
        format == ExportFormat::Pdf ? QStringLiteral("PDF") : QStringLiteral("Markdown file");
    return QStringLiteral("Couldn't export the %1 to \u201c%2\u201d: %3")
        .arg(what, QFileInfo(path).fileName(), reason);
}

ExportService::Outcome ExportService::fail(const QString& message)
{
    Q_EMIT exportFailed(message);
    return {false, message};
}

// Every awaited value below is a named local (CONTRIBUTING.md, "Coroutines").
QCoro::Task<ExportService::Outcome> ExportService::exportPDF(MeetingExportData meeting, ExportOptions options,
                                                             QString outputPath)
{
    if (outputPath.isEmpty())
        co_return Outcome{}; // nothing chosen: nothing written, nothing said

    // Reading and encoding the screenshots is the slow part; it stays off the main thread.
    // A failure on the worker (memory for a large document) comes back as a failure, never as
    // an exception out of the worker.
    QFuture<std::optional<QByteArray>> building =
        QtConcurrent::run([meeting = std::move(meeting), options]() -> std::optional<QByteArray> {
            try {
                return buildHTMLDocument(meeting, options);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
    const std::optional<QByteArray> built = co_await building;
    if (!built) {
        logLine(u"ExportService", QStringLiteral("Building the document failed: not enough memory"));
        co_return fail(failureSentence(ExportFormat::Pdf, outputPath, QStringLiteral("not enough memory")));
    }
    const QByteArray& html = *built;

    auto* operation = new PDFRenderOperation(html, outputPath, this, m_pdfTimeLimitMs);
    const QUuid id = operation->id;
    m_activeRenders.insert(id, operation);
    auto ended = qCoro(operation, &PDFRenderOperation::ended);
    const HtmlPdfRenderer::Result result = co_await ended;
    m_activeRenders.remove(id);
    operation->deleteLater();

    if (!result.ok())
        co_return fail(failureSentence(ExportFormat::Pdf, outputPath, result.errorDescription));
    co_return Outcome{true, {}};
}

QCoro::Task<ExportService::Outcome> ExportService::exportMarkdown(MeetingExportData meeting,
                                                                  ExportOptions options, QString outputPath)
{
    if (outputPath.isEmpty())
        co_return Outcome{};

    QFuture<QString> writing = QtConcurrent::run([meeting = std::move(meeting), options, outputPath] {
        try {
            return writeTextAtomically(outputPath, buildMarkdown(meeting, options).toUtf8());
        } catch (const std::exception&) {
            return QStringLiteral("not enough memory");
        }
    });
    const QString error = co_await writing;
    if (!error.isEmpty()) {
        logLine(u"ExportService", QStringLiteral("Write failed: ") + error);
        co_return fail(failureSentence(ExportFormat::Markdown, outputPath, error));
    }
    co_return Outcome{true, {}};
}

} // namespace corvinta
