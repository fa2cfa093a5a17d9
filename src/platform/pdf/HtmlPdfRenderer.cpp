/*
 * Turns one HTML document held in memory into a PDF file by way of an off-screen web page. start()
 * builds the request handler, interceptor, profile and page, then loads the document's private
 * URL; a successful load leads to onLoadingChanged(), which asks for the print, and the engine
 * hands the bytes to onPdfData(), which saves them. Every outcome ends in finish(), where the
 * first one wins and the signal is queued. The URL scheme has to be registered before the engine
 * starts, so that runs while the program is being loaded.
 */
#include "HtmlPdfRenderer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPageSize>
#include <QPointer>
#include <QSaveFile>
#include <QUuid>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <unistd.h>

namespace corvinta {

namespace {

QString schemeName()
{
    return QString::fromLatin1(HtmlPdfRenderer::kScheme);
}

} // namespace

// Serves the one document of its renderer; every other URL of the scheme fails.
class DocumentSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    DocumentSchemeHandler(QUrl url, QByteArray html) : m_url(std::move(url)), m_html(std::move(html)) {}

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // The whole URL is compared, including the random name made in the constructor, so another
        // path under the same scheme gets "not found" instead of the document.
        if (job->requestUrl() != m_url) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The job reads the buffer on the engine's IO thread until it is destroyed.
        auto* buffer = new QBuffer(job);
        // The data has to be set while the buffer is still closed: QBuffer ignores setData() once
        // it is open.
        buffer->setData(m_html);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html"), buffer);
    }

private:
    QUrl m_url;
    QByteArray m_html;
};

// Refuses everything that is neither the document's own scheme nor an inline data URL.
// Runs on the engine's IO thread; holds no state.
class DocumentRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // An https image or style sheet is blocked here, while an inline data image passes. A
        // request with the document's scheme passes too, and the scheme handler then decides by
        // the full URL.
        const QString scheme = info.requestUrl().scheme();
        if (scheme != schemeName() && scheme != QLatin1String("data"))
            info.block(true);
    }
};

// The steps here only count before the web engine and the application object exist, hence the
// early call below. A non-empty sandbox variable from the environment is kept as it is.
void HtmlPdfRenderer::prepareProcess()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // Chromium's sandbox refuses to start as root; the page is confined by the settings and the
    // interceptor instead.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt reads this attribute when the application object is made, so setting it later would have
    // no effect.
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QWebEngineUrlScheme scheme(kScheme);
    // Path syntax means a URL of scheme, colon and path with no host, which is the shape the
    // constructor gives m_documentUrl.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

namespace {
void prepareProcessEarly()
{
    HtmlPdfRenderer::prepareProcess();
}
} // namespace
// Runs during static initialisation. kScheme is a compile-time constant, so this does not depend
// on the order in which other static objects are built.
Q_CONSTRUCTOR_FUNCTION(prepareProcessEarly)

QPageLayout HtmlPdfRenderer::defaultPageLayout()
{
    // The margins are left, top, right, bottom. A4 is 210 x 297 mm, so the page content gets the
    // full 210 mm of width and 277 mm of height.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 10, 0, 10),
                       QPageLayout::Millimeter);
}

HtmlPdfRenderer::HtmlPdfRenderer(QByteArray html, QString outputPath, QObject* parent)
    : QObject(parent), m_html(std::move(html)), m_outputPath(std::move(outputPath))
{
    qRegisterMetaType<Result>();
    m_documentUrl.setScheme(schemeName());
    // A fresh name for each renderer; the scheme handler and the loadingChanged filter both
    // recognise the document by this exact URL.
    m_documentUrl.setPath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".html"));
}

HtmlPdfRenderer::~HtmlPdfRenderer() = default;

void HtmlPdfRenderer::start()
{
    if (m_started)
        return;
    m_started = true;

    // The profile takes plain pointers to the handler and the interceptor and owns neither, so
    // both are made first and kept as members.
    m_schemeHandler = std::make_unique<DocumentSchemeHandler>(m_documentUrl, m_html);
    m_interceptor = std::make_unique<DocumentRequestInterceptor>();
    m_profile = std::make_unique<QWebEngineProfile>(); // off the record: nothing on disk
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    m_profile->setUrlRequestInterceptor(m_interceptor.get());
    m_profile->installUrlSchemeHandler(kScheme, m_schemeHandler.get());

    QWebEngineSettings* settings = m_profile->settings();
    // Set on the profile before the page is made, so the page has these values from its first
    // request.
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    // Stays on so that inline data images are drawn; the interceptor still blocks images from
    // elsewhere.
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);

    m_page = std::make_unique<QWebEnginePage>(m_profile.get());
    connect(m_page.get(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // Load news about any other URL says nothing about the document and must not start a print
        // or report a failure.
        if (info.url() != m_documentUrl)
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            onLoadingChanged(true, false, {});
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            onLoadingChanged(false, true, QStringLiteral("loading was stopped"));
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            onLoadingChanged(false, false, info.errorString());
            break;
        }
    });
    connect(m_page.get(), &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                const QString text =
                    QStringLiteral("the page's render process ended (status %1, exit code %2)")
                        .arg(int(status))
                        .arg(exitCode);
                // m_loaded tells the phases apart: a crash before the load succeeded is a
                // navigation failure, one during printing a PDF failure. After the outcome is
                // settled, finish() ignores it.
                finish(m_loaded ? Failure::PdfCreation : Failure::Navigation, text);
            });
    m_page->load(m_documentUrl);
}

void HtmlPdfRenderer::onLoadingChanged(bool succeeded, bool stopped, const QString& errorString)
{
    // A repeated success must not start a second print, and a late failure must not override a
    // load that already counted.
    if (m_finished || m_loaded)
        return;
    if (!succeeded) {
        QString text = errorString;
        if (text.isEmpty())
            text = stopped ? QStringLiteral("loading was stopped") : QStringLiteral("the page did not load");
        finish(Failure::Navigation, text);
        return;
    }
    // Set before the print starts, so a render process that dies while printing is reported as
    // PdfCreation.
    m_loaded = true;
    // The print answers later, through a callback that can outlive the renderer; the guarded
    // pointer is null once the renderer is gone.
    QPointer<HtmlPdfRenderer> self(this);
    m_page->printToPdf(
        [self](const QByteArray& pdf) {
            if (self)
                self->onPdfData(pdf);
        },
        m_pageLayout);
}

void HtmlPdfRenderer::onPdfData(const QByteArray& pdf)
{
    // The render process may have ended while printing and been reported already; the output file
    // is then left alone.
    if (m_finished)
        return;
    if (pdf.isEmpty()) {
        finish(Failure::PdfCreation, QStringLiteral("the web engine produced no PDF data"));
        return;
    }
    // Writes go to a temporary file beside the target. Returning before commit() discards it and
    // leaves an earlier PDF in place.
    QSaveFile file(m_outputPath);
    if (!file.open(QIODevice::WriteOnly)) {
        finish(Failure::Write, file.errorString());
        return;
    }
    // A short write counts as a failure too, since a truncated PDF must not replace the old one.
    if (file.write(pdf) != pdf.size()) {
        const QString text = file.errorString();
        file.cancelWriting();
        finish(Failure::Write, text);
        return;
    }
    // The rename onto the output path happens here, so success can be reported only after this
    // step.
    if (!file.commit()) {
        finish(Failure::Write, file.errorString());
        return;
    }
    finish(Failure::None, {}, pdf.size());
}

void HtmlPdfRenderer::finish(Failure failure, const QString& description, qint64 bytes)
{
    // Several sources can report an end, such as a crash and the print callback; only the first
    // gets through, which keeps finished() to one emission.
    if (m_finished)
        return;
    m_finished = true;
    Result result{failure, description, bytes};
    // Always from the event loop, so a receiver may delete the renderer at once.
    QMetaObject::invokeMethod(
        this, [this, result] { Q_EMIT finished(result); }, Qt::QueuedConnection);
}

} // namespace corvinta
