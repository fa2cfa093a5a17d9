// The search screen over 1,000 indexed meetings: the time from the screen's call (the view
// model's runSearch(), as the field's Return key makes it) to the update of the result list it
// shows (goal: under 50 ms), and the memory of the index for those meetings.
//
//   build/bench/ui/ui_search_bench [meetings] [segments]
//
// The library has no notes, so the transcripts (300 segments of 16 words) are indexed: 40
// windows per meeting, 40,000 vectors for 1,000 meetings.
#include "BenchLibrary.h"
#include "RAGService.h"
#include "SearchViewModel.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

using namespace corvinta;

namespace {

// Scans /proc/self/status for the line that starts with the field's name and a colon. std::stol
// skips the padding and stops at the unit, so "VmRSS:   51200 kB" gives 51200; -1 means no line
// matched.
long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

// Reads the first number, the one-minute average. If the file cannot be opened, the extraction
// leaves the variable alone and -1 is returned.
double loadAverage()
{
    std::ifstream loadavg("/proc/loadavg");
    double one = -1;
    loadavg >> one;
    return one;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int meetingCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int segmentCount = argc > 2 ? std::atoi(argv[2]) : 300;
    std::printf("machine: %d cores, load average %.1f\n", QThread::idealThreadCount(), loadAverage());

    QList<Meeting> library = bench::makeLibrary(meetingCount, segmentCount);
    for (Meeting& meeting : library)
        meeting.summary.reset();

    // Read after the library is made, so the growth measured below does not count the meetings
    // made above.
    const long rssBeforeKb = statusKb("VmRSS");
    auto index = std::make_shared<RAGService>();
    QElapsedTimer timer;
    timer.start();
    // Runs an event loop until the coroutine is done, so the elapsed time spans the whole build.
    QCoro::waitFor(index->indexAllAsync(library));
    const qint64 indexMs = timer.elapsed();
    const long rssAfterKb = statusKb("VmRSS");

    qint64 chunks = 0;
    qint64 vectorBytes = 0;
    qint64 textBytes = 0;
    for (const RAGService::MeetingEmbedding& entry : index->meetingIndex()) {
        chunks += entry.chunks.size();
        for (const QList<float>& vector : entry.chunkVectors)
            vectorBytes += vector.size() * qint64(sizeof(float));
        // QString stores two bytes per UTF-16 unit, so a text of size 100 counts 200 bytes; the
        // folded chunks are byte arrays and count as they are.
        textBytes += entry.sourceText.size() * 2;
        for (const QString& chunk : entry.chunks)
            textBytes += chunk.size() * 2;
        for (const QByteArray& folded : entry.foldedChunks)
            textBytes += folded.size();
    }
    std::printf("index: %d meetings, %lld chunks of %d components, built in %lld ms\n", meetingCount, chunks,
                RAGService::kFallbackVectorComponents, indexMs);
    std::printf("index memory: vectors %.1f MB as float (%.1f MB as double), texts %.1f MB; "
                "resident memory grew by %.1f MB\n",
                double(vectorBytes) / 1e6, double(vectorBytes) * 2 / 1e6, double(textBytes) / 1e6,
                double(rssAfterKb - rssBeforeKb) * 1024 / 1e6);

    // The lambda holds the library by reference, so the library has to outlive the screen.
    SearchViewModel screen(index, [&library] { return library; });
    const QStringList queries = {QStringLiteral("budget"), QStringLiteral("vendor contract"),
                                 QStringLiteral("what did we decide about the launch pricing and the audit"),
                                 QStringLiteral("nothing matches this zyxxy")};
    for (const QString& query : queries) {
        QList<double> samples;
        int hits = 0;
        for (int run = 0; run < 9; ++run) {
            screen.clear();
            screen.setQuery(query);
            QEventLoop loop;
            // Connected before the search starts, so a later finish cannot be missed. A finish
            // inside runSearch() calls quit() on a loop that is not running yet; entering exec()
            // after that would wait for a signal already gone.
            QObject::connect(&screen, &SearchViewModel::searchFinished, &loop, &QEventLoop::quit);
            timer.restart();
            screen.runSearch();
            if (screen.isSearching()) // not already answered inside runSearch()
                loop.exec();
            samples.append(double(timer.nsecsElapsed()) / 1e6);
            hits = screen.results()->count();
        }
        // With nine samples, index 9 / 2 = 4 has four on each side and is the true median.
        std::sort(samples.begin(), samples.end());
        std::printf("screen search %-62s median %7.2f ms, worst %7.2f ms (goal < 50), %d hits\n",
                    ('"' + query.toStdString() + '"').c_str(), samples[samples.size() / 2], samples.last(),
                    hits);
    }
    // VmHWM is the highest resident size of the whole process, library included, in kilobytes.
    std::printf("peak resident memory %ld MB\n", statusKb("VmHWM") / 1024);
    return 0;
}
