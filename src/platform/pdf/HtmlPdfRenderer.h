#pragma once
// Renders one self-contained HTML document to a PDF file, off screen, with Qt WebEngine.
//   auto* renderer = new HtmlPdfRenderer(html.toUtf8(), QStringLiteral("/tmp/meeting.pdf"), this);
//   connect(renderer, &HtmlPdfRenderer::finished, this, [renderer](const auto& r) { renderer->deleteLater();
//   }); renderer->start();
//
// What the page may reach: the document is served from memory through the "corvinta-doc" URL
// scheme (setHtml() silently fails above 2 MB, and with an empty base URL still fetches remote
// URLs). JavaScript, local-file and remote access are off, and a request interceptor refuses
// every request whose scheme is neither that one nor "data", so images must be inline data URLs
// and nothing outside the HTML is ever read or fetched. Each renderer has its own off-the-record
// profile: nothing is cached or kept on disk.
//
// The PDF is written through QSaveFile: an earlier file at the output path is replaced only
// after the whole new PDF was written; on any failure it stays as it was.
//
// Threads: create, start and destroy on the main thread; finished() is emitted exactly once per
// start(), on the main thread, from the event loop (never from inside start()). It is safe to
// deleteLater() the renderer from a slot connected to finished().
//
// Process set-up: the web engine needs the "corvinta-doc" scheme registered and
// Qt::AA_ShareOpenGLContexts set before the QGuiApplication exists, and cannot run its sandbox
// as root. prepareProcess() does all three; it runs by itself before main() in every program
// that links this layer, and calling it again does nothing.
#include <QByteArray>
#include <QMarginsF>
#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QUrl>
#include <memory>

class QWebEnginePage;
class QWebEngineProfile;

namespace corvinta {

class DocumentSchemeHandler;
class DocumentRequestInterceptor;

class HtmlPdfRenderer : public QObject
{
    Q_OBJECT
public:
    enum class Failure {
        None,
        Navigation,  // the page did not load (or its render process ended before it did)
        PdfCreation, // the engine produced no PDF
        Write,       // the PDF could not be written to the output path
    };
    Q_ENUM(Failure)

    struct Result
    {
        Failure failure = Failure::None;
        QString errorDescription; // empty on success
        qint64 bytesWritten = 0;
        bool ok() const { return failure == Failure::None; }
    };

    static constexpr auto kScheme = "corvinta-doc";

    HtmlPdfRenderer(QByteArray html, QString outputPath, QObject* parent = nullptr);
    ~HtmlPdfRenderer() override;

    // A4 portrait with 10 mm above and below; the document's own padding gives the sides.
    void setPageLayout(const QPageLayout& layout) { m_pageLayout = layout; }
    static QPageLayout defaultPageLayout();

    const QString& outputPath() const { return m_outputPath; }

    // Starts loading at once; call once.
    void start();

    static void prepareProcess();

Q_SIGNALS:
    void finished(const corvinta::HtmlPdfRenderer::Result& result);

private:
    void onLoadingChanged(bool succeeded, bool stopped, const QString& errorString);
    void onPdfData(const QByteArray& pdf);
    void finish(Failure failure, const QString& description, qint64 bytes = 0);

    QByteArray m_html;
    QString m_outputPath;
    QUrl m_documentUrl;
    QPageLayout m_pageLayout = defaultPageLayout();
    bool m_started = false;
    bool m_loaded = false;
    bool m_finished = false;
    // Destruction order matters: the page goes before its profile, the profile before the
    // handler and interceptor it points to (members are destroyed bottom-up).
    std::unique_ptr<DocumentSchemeHandler> m_schemeHandler;
    std::unique_ptr<DocumentRequestInterceptor> m_interceptor;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QWebEnginePage> m_page;
};

} // namespace corvinta

Q_DECLARE_METATYPE(corvinta::HtmlPdfRenderer::Result)
