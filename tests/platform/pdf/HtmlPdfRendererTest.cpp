/*
 * Renders small HTML pages to PDF files in a temporary folder and checks the outcome by reading
 * text and pixels back from the written file. Most tests go through render(), which drives one
 * renderer's event-based work to its result; the last one runs two renderers itself to have them
 * overlap. Test images are made in memory and embedded as data URLs, so a page needs nothing from
 * outside unless a test puts such a reference in on purpose.
 */
#include "HtmlPdfRenderer.h"

#include "PdfProbe.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace corvinta;
using corvinta::HtmlPdfRenderer;
using namespace corvinta::test;

namespace {

// Encodes into memory through a QBuffer. The default quality of -1 leaves the setting to the image
// format's own default.
QByteArray imageBytes(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QByteArray solidPng(QColor colour, int width = 240, int height = 160)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return imageBytes(image, "PNG");
}

QByteArray dataUrl(const QByteArray& bytes, const char* type)
{
    return QByteArray("data:") + type + ";base64," + bytes.toBase64();
}

QByteArray page(const QByteArray& body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>";
}

// Runs one renderer to its end and returns its result (nothing when it never finished).
std::optional<HtmlPdfRenderer::Result> render(const QByteArray& html, const QString& outputPath)
{
    HtmlPdfRenderer renderer(html, outputPath);
    std::optional<HtmlPdfRenderer::Result> result;
    // Connected before start(), so a result that comes at once is not missed.
    QObject::connect(&renderer, &HtmlPdfRenderer::finished,
                     [&](const HtmlPdfRenderer::Result& r) { result = r; });
    renderer.start();
    // The outcome of the wait is not checked here: after 60 seconds without a result the optional
    // is still empty, which callers must test before they look inside.
    waitUntil([&] { return result.has_value(); }, 60000);
    return result;
}

// Each test gets a fresh fixture and so a folder of its own, removed with its PDFs at the end.
// File names need to be unique only within one test.
class HtmlPdfRendererTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
};

TEST_F(HtmlPdfRendererTest, WritesTextAndInlineImageOnTheFirstPage)
{
    // The 240 × 160 picture is laid out 300 px wide and so 200 px high. At 72 dpi that makes 225 ×
    // 150, or 33750 pixels, well above the 20000 asked for below.
    const QByteArray html = page("<h1>Quarterly Planning Review</h1><img style=\"width:300px\" src=\"" +
                                 dataUrl(solidPng(QColor(220, 30, 30)), "image/png") + "\">");
    const auto result = render(html, path(QStringLiteral("out.pdf")));
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->ok()) << result->errorDescription.toStdString();
    EXPECT_GT(result->bytesWritten, 0);

    EXPECT_TRUE(
        pdfPageText(path(QStringLiteral("out.pdf")), 1).contains(QLatin1String("Quarterly Planning Review")));
    const QImage first = pdfPageImage(path(QStringLiteral("out.pdf")), 1);
    ASSERT_FALSE(first.isNull());
    // 300 px wide at 72 dpi of a 96 dpi layout: about 225 × 150 pixels of red.
    EXPECT_GT(countPixelsNear(first, QColor(220, 30, 30)), 20000);
}

TEST_F(HtmlPdfRendererTest, NothingOutsideTheDocumentIsReadOrFetched)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        ++connections;
        // Dropping the connection at once keeps a page that did fetch something from waiting for
        // an answer, so the test fails on the count and not on a timeout.
        delete server.nextPendingConnection();
    });
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());

    const QString greenFile = path(QStringLiteral("green.png"));
    {
        // The inner scope closes the file, so the whole picture is on disk before the page refers
        // to it. As the file really exists, missing green in the PDF can't be put down to a broken
        // path.
        QFile file(greenFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(solidPng(QColor(20, 200, 20)));
    }
    // Tries an image, a style sheet and a frame over HTTP, an image from the local disk, and a
    // script. Each attempt would leave its own trace: a connection, green pixels or a blue
    // background.
    const QByteArray body = "<h1>Blocked</h1>"
                            "<img style=\"width:300px;height:200px\" src=\"" +
                            origin.toUtf8() +
                            "/remote.png\">"
                            "<img style=\"width:300px;height:200px\" src=\"" +
                            QUrl::fromLocalFile(greenFile).toEncoded() +
                            "\">"
                            "<link rel=\"stylesheet\" href=\"" +
                            origin.toUtf8() +
                            "/style.css\">"
                            "<iframe src=\"" +
                            origin.toUtf8() +
                            "/frame.html\"></iframe>"
                            "<script>document.body.style.background = 'rgb(20,20,230)';</script>";
    const auto result = render(page(body), path(QStringLiteral("blocked.pdf")));
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->ok()) << result->errorDescription.toStdString();
    // newConnection is delivered by the event loop, so a connection still waiting there is let
    // through before the count is compared with zero.
    QCoreApplication::processEvents();

    EXPECT_EQ(connections, 0);
    const QImage first = pdfPageImage(path(QStringLiteral("blocked.pdf")), 1);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(countPixelsNear(first, QColor(20, 200, 20), 30), 0) << "a local file was read";
    EXPECT_LT(countPixelsNear(first, QColor(20, 20, 230), 30), 100) << "a script ran";
}

TEST_F(HtmlPdfRendererTest, DocumentsAboveTwoMegabytesRender)
{
    // Random pixels hardly compress, so the JPEG stays large at modest dimensions. The OR with
    // 0xff000000 sets the unused top byte of each RGB32 pixel to opaque.
    QImage noise(1400, 1000, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random->generate() | 0xff000000u);
    const QByteArray jpeg = imageBytes(noise, "JPEG", 95);
    // Guards the premise: base64 turns 3 bytes into 4, so the JPEG needs more than about 1.5 MB
    // for the page to pass 2 MB. A smaller one would let the test pass without proving anything.
    ASSERT_GT(jpeg.toBase64().size(), 2 * 1024 * 1024);

    const QByteArray html =
        page("<h1>Big Document</h1><img style=\"width:400px\" src=\"" + dataUrl(jpeg, "image/jpeg") + "\">");
    const auto result = render(html, path(QStringLiteral("big.pdf")));
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->ok()) << result->errorDescription.toStdString();
    EXPECT_TRUE(pdfPageText(path(QStringLiteral("big.pdf")), 1).contains(QLatin1String("Big Document")));
}

// A name of 250 letters fits a limit of 255 bytes, but a temporary name that adds more than five
// characters to it does not.
TEST_F(HtmlPdfRendererTest, FailedWriteLeavesTheEarlierFileWhole)
{
    // The atomic write needs a temporary name next to the target; at the longest name the file
    // system allows there is none, so the write fails after the PDF was made.
    const QString target = path(QString(250, QLatin1Char('n')));
    const QByteArray earlier("%PDF-1.4 the earlier export\n");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    const auto result = render(page("<h1>Replacement</h1>"), target);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->failure, HtmlPdfRenderer::Failure::Write);
    EXPECT_FALSE(result->errorDescription.isEmpty());

    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing the full contents also catches a target that was truncated or partly overwritten
    // before the failure.
    EXPECT_EQ(file.readAll(), earlier);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 1) << "a temporary file was left behind";
}

// The folder is never created, so this expects a reported failure and not a renderer that makes
// the folder itself.
TEST_F(HtmlPdfRendererTest, MissingFolderIsAWriteFailure)
{
    const auto result = render(page("<h1>Nowhere</h1>"), path(QStringLiteral("missing/out.pdf")));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->failure, HtmlPdfRenderer::Failure::Write);
}

TEST_F(HtmlPdfRendererTest, RenderersRunSideBySide)
{
    HtmlPdfRenderer first(page("<h1>First Meeting</h1>"), path(QStringLiteral("a.pdf")));
    HtmlPdfRenderer second(page("<h1>Second Meeting</h1>"), path(QStringLiteral("b.pdf")));
    int done = 0;
    // Failed results are counted too, so a broken render shows up as its own error and does not
    // hold up the wait for both.
    for (auto* renderer : {&first, &second})
        QObject::connect(renderer, &HtmlPdfRenderer::finished, [&](const HtmlPdfRenderer::Result& r) {
            EXPECT_TRUE(r.ok()) << r.errorDescription.toStdString();
            ++done;
        });
    first.start();
    // Started before the first is waited for, so the two are under way together. The different
    // headings then show whether each file got its own page.
    second.start();
    ASSERT_TRUE(waitUntil([&] { return done == 2; }, 60000));
    EXPECT_TRUE(pdfPageText(path(QStringLiteral("a.pdf")), 1).contains(QLatin1String("First Meeting")));
    EXPECT_TRUE(pdfPageText(path(QStringLiteral("b.pdf")), 1).contains(QLatin1String("Second Meeting")));
}

} // namespace
