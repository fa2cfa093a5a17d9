#pragma once
// One PDF render of the export service: the HTML through the off-screen web engine into the
// chosen file. It starts at once and emits ended() exactly once, on the main thread; only the
// service's table of active renders keeps it alive. A render that has not ended within its time
// limit is stopped and ends as a failed navigation. Main thread only.
#include "HtmlPdfRenderer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <memory>

namespace corvinta {

class ExportService;

class PDFRenderOperation : public QObject
{
    Q_OBJECT
public:
    PDFRenderOperation(QByteArray html, QString outputPath, ExportService* parent, int timeLimitMs);
    ~PDFRenderOperation() override;

    const QUuid id = QUuid::createUuid();
    const QString outputPath;

Q_SIGNALS:
    void ended(const corvinta::HtmlPdfRenderer::Result& result);

private:
    QPointer<ExportService> m_parent;
    std::unique_ptr<HtmlPdfRenderer> m_webView;
    QTimer m_timeLimit;
};

} // namespace corvinta
