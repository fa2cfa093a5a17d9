/*
 * Races an HTML-to-PDF renderer against a single-shot timer; whichever ends first silences the
 * other and reports through ended(). All connections are made before the timer and then the
 * renderer start, so an early result still finds its handler.
 */
#include "PDFRenderOperation.h"

#include "ExportService.h"
#include "Log.h"

namespace corvinta {

// Members initialise in declaration order, so outputPath already holds the moved path when the
// renderer is given it.
PDFRenderOperation::PDFRenderOperation(QByteArray html, QString path, ExportService* parent, int timeLimitMs)
    : outputPath(std::move(path)), m_parent(parent),
      m_webView(std::make_unique<HtmlPdfRenderer>(std::move(html), outputPath))
{
    m_timeLimit.setSingleShot(true);
    m_timeLimit.setInterval(timeLimitMs);
    connect(&m_timeLimit, &QTimer::timeout, this, [this, timeLimitMs] {
        // The page never reported loaded (or the PDF never came): stop the engine's work.
        m_webView->disconnect(this);
        // Disconnected first, so a finished() emitted during destruction cannot cause a second
        // ended().
        m_webView.reset();
        HtmlPdfRenderer::Result result;
        result.failure = HtmlPdfRenderer::Failure::Navigation;
        // Dividing by 1000.0 keeps fractions: 1500 ms reads as 1.5 s.
        result.errorDescription =
            QStringLiteral("The page was not rendered within %1 s").arg(timeLimitMs / 1000.0);
        logLine(u"ExportService", QStringLiteral("Navigation failed: ") + result.errorDescription);
        Q_EMIT ended(result);
    });
    connect(m_webView.get(), &HtmlPdfRenderer::finished, this, [this](const HtmlPdfRenderer::Result& result) {
        // Stopped before ended() goes out, or a receiver running an event loop could let the
        // timeout fire too.
        m_timeLimit.stop();
        switch (result.failure) {
        case HtmlPdfRenderer::Failure::None:
            break;
        case HtmlPdfRenderer::Failure::Navigation:
            logLine(u"ExportService", QStringLiteral("Navigation failed: ") + result.errorDescription);
            break;
        case HtmlPdfRenderer::Failure::PdfCreation:
            logLine(u"ExportService", QStringLiteral("createPDF failed: ") + result.errorDescription);
            break;
        case HtmlPdfRenderer::Failure::Write:
            logLine(u"ExportService", QStringLiteral("Write failed: ") + result.errorDescription);
            break;
        }
        // Emitted last, since a receiver may drop this operation; no member is touched afterwards.
        Q_EMIT ended(result);
    });
    m_timeLimit.start();
    m_webView->start();
}

PDFRenderOperation::~PDFRenderOperation() = default;

} // namespace corvinta
