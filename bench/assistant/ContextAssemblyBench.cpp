// Meeting selection and context assembly over a library of 1,000 meetings with 300 transcript
// segments each (goal: under 100 ms per question), and the retrieval index over the same
// library: building it, and one search (goal: under 50 ms per query).
//
//   build/bench/assistant/assistant_context_bench [meetings] [segments]
#include "BenchLibrary.h"
#include "MeetingContextBuilder.h"
#include "RAGService.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

using namespace corvinta;
using corvinta::bench::makeLibrary;

namespace {

// Makes one library in memory and measures everything against it in a single process, printing
// each figure beside its goal without enforcing it. Index builds are timed once each, while
// searches and context assembly go through timeMs, which repeats the work and hands its samples to
// medianMs. An index has to be filled before it is searched, and the first one stays alive to the
// end, so the last memory peak covers both. medianMs sorts its own copy and needs at least one
// sample.
double medianMs(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// There is no warm-up: a slow first run is one of the samples, and the median keeps it from
// setting the figure. The callers pass odd counts, so a middle sample exists: index 4 of 9, or 2
// of 5.
template <typename F> double timeMs(int runs, F&& work)
{
    QList<double> samples;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        samples.append(double(timer.nsecsElapsed()) / 1e6);
    }
    return medianMs(samples);
}

long peakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line looks like "VmHWM:   20480 kB". Dropping the six characters of the label leaves
        // blanks, which stol skips, and it stops at the unit, giving 20480, printed as 20 MB after
        // the division by 1024. The kernel's peak never falls, so a later reading includes
        // everything before it.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int meetingCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int segmentCount = argc > 2 ? std::atoi(argv[2]) : 300;

    QElapsedTimer timer;
    timer.start();
    const QList<Meeting> library = makeLibrary(meetingCount, segmentCount);
    qint64 characters = 0;
    // The summary is dereferenced without a check, so makeLibrary has to give every meeting one.
    for (const Meeting& meeting : library)
        characters += meeting.fullTranscript().size() + meeting.summary->size();
    std::printf("library: %d meetings x %d segments, %.1f M characters (made in %lld ms)\n", meetingCount,
                segmentCount, double(characters) / 1e6, timer.elapsed());

    RAGService rag;
    timer.restart();
    // waitFor runs an event loop until the coroutine finishes, which is why the application object
    // is created first.
    QCoro::waitFor(rag.indexAllAsync(library));
    // Read before the chunks are counted, so the count is not part of the build time.
    const qint64 indexMs = timer.elapsed();
    qint64 chunks = 0;
    for (const auto& entry : rag.meetingIndex())
        chunks += entry.chunks.size();
    std::printf("retrieval index: built in %lld ms, %lld chunks of %d components, peak RSS %ld MB\n", indexMs,
                chunks, RAGService::kFallbackVectorComponents, peakRssKb() / 1024);

    const QStringList queries = {QStringLiteral("budget"), QStringLiteral("vendor contract"),
                                 QStringLiteral("what did we decide about the launch pricing and the audit")};
    for (const QString& query : queries) {
        const double ms = timeMs(9, [&] { (void)rag.search(query, library); });
        std::printf("search %-62s %7.2f ms (goal < 50)\n", ('"' + query.toStdString() + '"').c_str(), ms);
    }

    const MeetingContextBuilder builder(UserCalendar::system());
    const QStringList questions = {QStringLiteral("What were the action items about the vendor contract?"),
                                   QStringLiteral("roadmap"),
                                   QStringLiteral("What did we decide last week?")};
    for (const QString& question : questions) {
        AssembledContext context;
        // The lambda assigns to the outer context, so the sizes printed below come from the last
        // of the nine runs, the one with the search index.
        const double all = timeMs(9, [&] { context = builder.buildContext(question, library, &rag, {}); });
        const double keywordsOnly =
            timeMs(5, [&] { (void)builder.buildContext(question, library, nullptr, {}); });
        std::printf("context %-61s %7.2f ms (goal < 100; %.2f ms without the search), %lld characters, %lld "
                    "meetings\n",
                    ('"' + question.toStdString() + '"').c_str(), all, keywordsOnly,
                    qint64(context.context.size()), qint64(context.citations.size()));
    }

    // Without notes the index holds the transcripts: many more chunks.
    QList<Meeting> transcriptsOnly = library;
    // Iterating over the non-const copy detaches it from the shared list data, so library keeps
    // its summaries.
    for (Meeting& meeting : transcriptsOnly)
        meeting.summary.reset();
    RAGService transcriptIndex;
    timer.restart();
    QCoro::waitFor(transcriptIndex.indexAllAsync(transcriptsOnly));
    const qint64 transcriptIndexMs = timer.elapsed();
    qint64 transcriptChunks = 0;
    for (const auto& entry : transcriptIndex.meetingIndex())
        transcriptChunks += entry.chunks.size();
    // This counts the float components alone, not the chunk text. With four-byte floats, 250,000
    // chunks take 1 MB for each component of the vector. Starting from a double keeps the product
    // out of integer arithmetic.
    std::printf("retrieval index of transcripts only: built in %lld ms, %lld chunks (%.0f MB of vectors)\n",
                transcriptIndexMs, transcriptChunks,
                double(transcriptChunks) * RAGService::kFallbackVectorComponents * sizeof(float) / 1e6);
    for (const QString& query : queries) {
        const double ms = timeMs(5, [&] { (void)transcriptIndex.search(query, transcriptsOnly); });
        std::printf("search %-62s %7.2f ms (goal < 50)\n", ('"' + query.toStdString() + '"').c_str(), ms);
    }
    std::printf("peak RSS %ld MB\n", peakRssKb() / 1024);
    return 0;
}
