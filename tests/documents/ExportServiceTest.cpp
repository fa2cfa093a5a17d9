/*
 * Runs real PDF and Markdown exports of sample meetings and checks what reaches the disk, the
 * returned outcome, the exportFailed signal and the log. The exports are coroutines, so await and
 * runTask copy their result into a std::optional while waitUntil keeps the test going until it is
 * filled. An optional that stays empty means the export did not end in time, which is why tests
 * check it before reading the outcome. The fixture gives each of its tests a fresh temporary
 * folder and service. Tests that read the log capture standard output around the whole export.
 */
#include "ExportService.h"

#include "HtmlPdfRenderer.h"
#include "PdfProbe.h"
#include "SampleMeeting.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <optional>

using corvinta::ExportOptions;
using corvinta::ExportService;
using corvinta::HtmlPdfRenderer;
using namespace corvinta::test;

namespace {

// Runs one task to its end and hands back its value, or an empty optional after timeoutMs. The
// small coroutine holds pointers to `task` and `result`, which both live in this frame, so it must
// be started and waited for here.
template <typename T> std::optional<T> await(QCoro::Task<T> task, int timeoutMs = 60000)
{
    std::optional<T> result;
    // Plain pointers as coroutine arguments, not class-type ones (CONTRIBUTING.md, "Coroutines").
    auto runner = [](QCoro::Task<T>* t, std::optional<T>* out) -> QCoro::Task<> {
        *out = co_await std::move(*t);
    };
    auto started = runner(&task, &result);
    // The return value is not needed: after a timeout `result` is still empty, and the caller sees
    // that.
    waitUntil([&] { return result.has_value(); }, timeoutMs);
    return result;
}

// Lets a test start an export and go on without waiting, as when two run side by side. The caller
// owns the task, the optional and the returned coroutine, and must keep all three until `out` is
// filled.
QCoro::Task<> runTask(QCoro::Task<ExportService::Outcome>* task, std::optional<ExportService::Outcome>* out)
{
    *out = co_await std::move(*task);
}

// A file that cannot be opened reads as empty bytes, so a comparison with non-empty content fails
// instead of stopping the test.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The assertion ends only this helper, not the calling test. The QFile closes on return, so the
// bytes are written out before the export under test begins.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ExportServiceTest : public ::testing::Test
{
protected:
    // Declared before the service, so it is destroyed after it: the folder still exists while the
    // service shuts down.
    QTemporaryDir m_dir;
    ExportService m_service;
    // Only names the folder; sampleMeeting creates it. It lies inside the temporary folder and
    // goes away with it.
    QString folder() const { return m_dir.filePath(QStringLiteral("screenshots/MEETING")); }
    QString out(const QString& name) const { return m_dir.filePath(name); }
};

// The whole path a user takes: the sample meeting becomes a PDF whose first page shows the
// title and the embedded screenshot.
TEST_F(ExportServiceTest, PdfOfASampleMeetingShowsTitleAndScreenshot)
{
    const auto meeting = sampleMeeting(folder(), 2);
    const QString pdf = out(QStringLiteral("Roadmap Review Q3.pdf"));
    const auto outcome = await(m_service.exportPDF(meeting, ExportOptions{}, pdf));
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->ok) << outcome->errorMessage.toStdString();
    // A finished export must leave no render id behind, or the list would grow with each export.
    EXPECT_TRUE(m_service.activeRenderIds().isEmpty());

    const QString text = pdfPageText(pdf, 1);
    EXPECT_TRUE(text.contains(QLatin1String("Roadmap Review Q3"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Screen Captures")));
    const QImage page = pdfPageImage(pdf, 1, 72);
    ASSERT_FALSE(page.isNull());
    // Two half-width screenshots of 1440 × 900 with a 1280 × 640 blue block each, drawn at
    // 72 dpi: several thousand blue pixels; the page holds no other blue.
    EXPECT_GT(countPixelsNear(page, kShotBlue, 30), 8000);
    // The orange accent of the title bar and headings.
    EXPECT_GT(countPixelsNear(page, QColor(0xFF, 0x6B, 0x35), 30), 100);
}

TEST_F(ExportServiceTest, PdfReplacesAnEarlierFile)
{
    const QString pdf = out(QStringLiteral("meeting.pdf"));
    // Puts a file at the target first, so the test covers replacing and not just creating. The new
    // content must begin with the PDF signature.
    writeAll(pdf, "old");
    const auto meeting = sampleMeeting(folder(), 1);
    const auto outcome = await(m_service.exportPDF(meeting, ExportOptions{}, pdf));
    ASSERT_TRUE(outcome && outcome->ok);
    EXPECT_TRUE(readAll(pdf).startsWith("%PDF"));
}

// A failed export is logged, told to the user, and the earlier file stays whole.
TEST_F(ExportServiceTest, FailedPdfWriteKeepsTheEarlierFileAndSaysSo)
{
    // At the longest name the file system allows there is no room for the temporary file
    // that the atomic write needs beside it.
    const QString pdf = out(QString(251, QLatin1Char('p')) + QStringLiteral(".pdf"));
    // 251 letters plus ".pdf" make 255 characters. The target itself can still be created, but a
    // longer name beside it cannot.
    writeAll(pdf, "earlier export");
    QSignalSpy failed(&m_service, &ExportService::exportFailed);

    ::testing::internal::CaptureStdout();
    const auto outcome = await(m_service.exportPDF(sampleMeeting(folder(), 1), ExportOptions{}, pdf));
    // The capture ends before the first assertion, because a failing ASSERT returns at once and
    // would leave standard output redirected.
    const std::string log = ::testing::internal::GetCapturedStdout();

    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok);
    EXPECT_TRUE(outcome->errorMessage.startsWith(QStringLiteral("Couldn't export the PDF to")))
        << outcome->errorMessage.toStdString();
    ASSERT_EQ(failed.size(), 1);
    // The signal carries the same text as the outcome, so a listener and the awaiting caller
    // report the same error.
    EXPECT_EQ(failed.at(0).at(0).toString(), outcome->errorMessage);
    EXPECT_NE(log.find("[ExportService] Write failed: "), std::string::npos) << log;
    EXPECT_EQ(readAll(pdf), QByteArray("earlier export"));
    EXPECT_TRUE(m_service.activeRenderIds().isEmpty());
}

// Starts two exports before waiting for either, then checks that each file has its own title and
// that both render ids are gone.
TEST_F(ExportServiceTest, TwoRendersRunTogetherAndEachEndsItsOwn)
{
    auto meeting = sampleMeeting(folder(), 1);
    std::optional<ExportService::Outcome> first, second;
    auto taskA = m_service.exportPDF(meeting, ExportOptions{}, out(QStringLiteral("a.pdf")));
    // Changes the meeting after the first call. a.pdf must still show the old title, so the first
    // export may not depend on the caller's object staying as it was.
    meeting.title = QStringLiteral("Second Export");
    auto taskB = m_service.exportPDF(meeting, ExportOptions{}, out(QStringLiteral("b.pdf")));
    auto a = runTask(&taskA, &first);
    auto b = runTask(&taskB, &second);

    // Both renders active at once is the usual way through. The second condition covers exports
    // that end before the overlap is seen, which would otherwise run into the timeout.
    ASSERT_TRUE(
        waitUntil([&] { return m_service.activeRenderIds().size() == 2 || (first && second); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return first && second; }, 60000));
    EXPECT_TRUE(first->ok && second->ok);
    EXPECT_TRUE(m_service.activeRenderIds().isEmpty());
    EXPECT_TRUE(pdfPageText(out(QStringLiteral("a.pdf")), 1).contains(QLatin1String("Roadmap Review Q3")));
    EXPECT_TRUE(pdfPageText(out(QStringLiteral("b.pdf")), 1).contains(QLatin1String("Second Export")));
}

// The screenshots are read on a worker thread: while every worker is busy the export waits,
// the main thread stays free (a whole render of another page runs on it meanwhile), and no
// render of the export starts.
TEST_F(ExportServiceTest, ScreenshotsAreReadOffTheMainThread)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore release;
    QSemaphore busy;
    const int workers = pool->maxThreadCount();
    // Occupies each thread the pool allows. A job reports itself through `busy` and then blocks on
    // `release`; with 4 threads, acquire(4) returns only once all four jobs are running. From then
    // on a newly queued job has to wait.
    for (int i = 0; i < workers; ++i)
        pool->start([&] {
            busy.release();
            release.acquire();
        });
    busy.acquire(workers);

    std::optional<ExportService::Outcome> outcome;
    auto exportTask =
        m_service.exportPDF(sampleMeeting(folder(), 2), ExportOptions{}, out(QStringLiteral("w.pdf")));
    auto task = runTask(&exportTask, &outcome);
    HtmlPdfRenderer other(QByteArrayLiteral("<html><body><p>Meanwhile</p></body></html>"),
                          out(QStringLiteral("meanwhile.pdf")));
    std::optional<HtmlPdfRenderer::Result> otherEnded;
    // Connected before start(), so the result cannot be missed.
    QObject::connect(&other, &HtmlPdfRenderer::finished,
                     [&](const HtmlPdfRenderer::Result& result) { otherEnded = result; });
    other.start();
    ASSERT_TRUE(waitUntil([&] { return otherEnded.has_value(); }, 60000));
    EXPECT_TRUE(otherEnded->ok()) << otherEnded->errorDescription.toStdString();
    // The export had the length of a whole other render to finish in. That it has no outcome yet
    // shows it is waiting for a worker.
    EXPECT_FALSE(outcome.has_value());
    EXPECT_TRUE(m_service.activeRenderIds().isEmpty()) << "the document was built before a worker was free";

    // Unblocks all the workers together, after which the queued reading can run and the export can
    // finish.
    release.release(workers);
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 60000));
    EXPECT_TRUE(outcome->ok);
}

TEST_F(ExportServiceTest, MarkdownIsWrittenWhole)
{
    const QString md = out(QStringLiteral("notes.md"));
    writeAll(md, "old");
    const auto meeting = sampleMeeting(folder(), 1);
    const auto outcome = await(m_service.exportMarkdown(meeting, ExportOptions{}, md));
    ASSERT_TRUE(outcome && outcome->ok);
    // Compares the file with buildMarkdown for the same input. This checks the writing, not the
    // wording: nothing of "old" may remain and no byte may be lost or recoded.
    EXPECT_EQ(QString::fromUtf8(readAll(md)), ExportService::buildMarkdown(meeting, ExportOptions{}));
}

TEST_F(ExportServiceTest, FailedMarkdownWriteKeepsTheEarlierFileAndSaysSo)
{
    // The same limit as in the PDF test: 252 letters plus ".md" are 255 characters again.
    const QString md = out(QString(252, QLatin1Char('m')) + QStringLiteral(".md"));
    writeAll(md, "earlier notes");
    QSignalSpy failed(&m_service, &ExportService::exportFailed);
    ::testing::internal::CaptureStdout();
    const auto outcome = await(m_service.exportMarkdown(sampleMeeting(folder(), 1), ExportOptions{}, md));
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok);
    EXPECT_FALSE(outcome->errorMessage.isEmpty());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_NE(log.find("[ExportService] Write failed: "), std::string::npos) << log;
    EXPECT_EQ(readAll(md), QByteArray("earlier notes"));
}

// An empty path is neither a success nor an error: `ok` is false, but there is no message and no
// signal, so the user is not shown a failure. Callers have to tell this case apart by the empty
// errorMessage.
TEST_F(ExportServiceTest, NoChosenPathWritesNothing)
{
    QSignalSpy failed(&m_service, &ExportService::exportFailed);
    const auto pdf = await(m_service.exportPDF(sampleMeeting(folder(), 1), ExportOptions{}, QString()));
    const auto md = await(m_service.exportMarkdown(sampleMeeting(folder(), 1), ExportOptions{}, QString()));
    ASSERT_TRUE(pdf && md);
    EXPECT_FALSE(pdf->ok || md->ok);
    EXPECT_TRUE(pdf->errorMessage.isEmpty() && md->errorMessage.isEmpty());
    EXPECT_EQ(failed.size(), 0);
    EXPECT_TRUE(m_service.activeRenderIds().isEmpty());
}

TEST(ExportServiceShared, OneInstance)
{
    // Compares addresses, so two equal but separate instances would not pass.
    EXPECT_EQ(&ExportService::shared(), &ExportService::shared());
}

} // namespace

// A render that does not end within the time limit fails, is removed, and writes nothing.
TEST_F(ExportServiceTest, ARenderPastItsTimeLimitFails)
{
    // A service of its own, because the time limit is given at construction; 1 is meant to run out
    // before the page is done.
    ExportService service(nullptr, 1);
    const QString pdf = out(QStringLiteral("late.pdf"));
    QSignalSpy failed(&service, &ExportService::exportFailed);
    ::testing::internal::CaptureStdout();
    std::optional<ExportService::Outcome> outcome;
    auto task = service.exportPDF(sampleMeeting(folder(), 1), ExportOptions{}, pdf);
    auto running = runTask(&task, &outcome);
    // These 60 seconds only guard the test against hanging. The failure has to come from the
    // service's own limit, which the log text below confirms.
    waitUntil([&] { return outcome.has_value(); }, 60000);
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(failed.size(), 1);
    EXPECT_NE(log.find("[ExportService] Navigation failed: The page was not rendered within"),
              std::string::npos)
        << log;
    // Nothing was put at this path beforehand, so a file here could only come from the late
    // render.
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(service.activeRenderIds().isEmpty());
}
