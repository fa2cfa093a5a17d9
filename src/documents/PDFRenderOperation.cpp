#include "PDFRenderOperation.h"

#include "ExportService.h"
#include "Log.h"

namespace corvinta {

PDFRenderOperation::PDFRenderOperation(QByteArray html, QString path, ExportService* parent)
    : outputPath(std::move(path)), m_parent(parent),
      m_webView(std::make_unique<HtmlPdfRenderer>(std::move(html), outputPath))
{
    connect(m_webView.get(), &HtmlPdfRenderer::finished, this, [this](const HtmlPdfRenderer::Result& result) {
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
        Q_EMIT ended(result);
    });
    m_webView->start();
}

PDFRenderOperation::~PDFRenderOperation() = default;

} // namespace corvinta
