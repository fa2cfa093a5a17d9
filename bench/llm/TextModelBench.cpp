// Prompt processing and generation speed of the text model through our llama.cpp layer, next
// to llama-bench's figures for the same file, CPU variant and thread count, and what that means
// for one notes segment. Every figure is printed with the thread count, the CPU variant loaded
// and the machine's load (the machine may be shared: compare figures of one run only).
//
//   bench_text_model --model M.gguf [--llama-bench PATH] [--threads N] [--reps R] [--variant V]
#include "CpuBudget.h"
#include "EngineBackends.h"
#include "LlamaModel.h"
#include "NotesPrompts.h"
#include "SummarizationService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace corvinta;

using namespace corvinta::llm;

namespace {

// Both sizes serve our own runs, the llama-bench arguments and the choice of rows in its JSON, so
// a change here reaches both sides. The batch size 512 is written out separately in both places
// and has to be kept equal by hand.
constexpr int kPromptTokens = 512;
constexpr int kGenTokens = 128;

// Tokens per second for the two phases. A rate that was never measured stays 0.
struct Rates
{
    double promptPerSecond = 0;
    double generatePerSecond = 0;
};

// Builds a prompt of a wanted token count without knowing the tokenizer: numbered words are added
// until the count is reached, then characters are cut from the end until it is no longer exceeded.
// The whole text is tokenized again at each step, which is slow but happens outside the timed
// rounds.
QString promptOfTokens(const LlamaModel& model, int tokens)
{
    QString text;
    int i = 0;
    while (int(model.tokenize(text).size()) < tokens)
        text += QStringLiteral(" item%1").arg(i++);
    // One added word can be several tokens and overshoot. Cutting single characters comes back to
    // the target, or just below it if one cut removes more than one token.
    while (int(model.tokenize(text).size()) > tokens)
        text.chop(1);
    return text;
}

LoadOptions loadOptions(int threads)
{
    LoadOptions options;
    options.threads = threads;
    return options;
}

// Our layer, the model loaded once; each round is one prompt pass and one generation.
class OurRuns
{
public:
    // The model is the first member declared and so is loaded before the body runs, which needs it
    // for the prompt and the warm-up.
    OurRuns(const QString& path, int threads) : m_model(LlamaModel::load(path, loadOptions(threads)))
    {
        m_prompt = promptOfTokens(*m_model, kPromptTokens);
        // With no tokens to generate, this pass measures prompt processing alone.
        m_prefill.maxTokens = 0;
        m_prefill.prefillBatch = 512;
        m_generate.temperature = 0.0f;
        // The warm-up needs only one token; the real length is set after it, and the order of
        // these lines matters.
        m_generate.maxTokens = 1;
        m_model->generate(QStringLiteral("hi"), m_generate); // warm-up, as llama-bench does
        m_generate.maxTokens = kGenTokens;
    }
    // Rates use the counts the model reports, not the constants, so a prompt slightly under 512
    // tokens or a generation that ends early still gives a correct speed. Each count is divided by
    // the time of its own phase.
    Rates round()
    {
        const auto pp = m_model->generate(m_prompt, m_prefill);
        const auto tg = m_model->generate(QStringLiteral("hi"), m_generate);
        return {pp.promptTokens / pp.promptSeconds, tg.generatedTokens / tg.generationSeconds};
    }

private:
    std::shared_ptr<LlamaModel> m_model;
    QString m_prompt;
    GenerationSettings m_prefill;
    GenerationSettings m_generate;
};

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the two middle
// values: 1, 3, 5, 9 gives 4. An empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each rate's own median over the rounds.
Rates medianRates(const std::vector<Rates>& rounds)
{
    // The two medians may come from different rounds: (100, 8), (120, 10), (90, 12) gives (100,
    // 10), a pair that no single round measured.
    std::vector<double> prompt;
    std::vector<double> generate;
    for (const Rates& r : rounds) {
        prompt.push_back(r.promptPerSecond);
        generate.push_back(r.generatePerSecond);
    }
    return {median(prompt), median(generate)};
}

// Loads the model once for all rounds and lets go of it on return. Main uses it for the two-thread
// estimate, where no comparison is interleaved.
Rates measureOurs(const QString& path, int threads, int reps)
{
    OurRuns runs(path, threads);
    std::vector<Rates> rounds;
    for (int r = 0; r < reps; ++r)
        rounds.push_back(runs.round());
    return medianRates(rounds);
}

// Runs the tool as a child process and waits for it. An empty result means that it could not
// start, crashed or returned an error code, which main takes as a reason to stop asking.
std::optional<Rates> measureLlamaBench(const QString& tool, const QString& path, int threads, int reps)
{
    QProcess process;
    // Errors of the tool go straight to our stderr, so the captured stdout holds only the JSON.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(tool, {QStringLiteral("-m"), path, QStringLiteral("-t"), QString::number(threads),
                         QStringLiteral("-p"), QString::number(kPromptTokens), QStringLiteral("-n"),
                         QString::number(kGenTokens), QStringLiteral("-b"), QStringLiteral("512"),
                         QStringLiteral("-ub"), QStringLiteral("512"), QStringLiteral("-r"),
                         QString::number(reps), QStringLiteral("-o"), QStringLiteral("json")});
    // -1 waits without a time limit, since a large model may take minutes. A process that never
    // started also returns false here.
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return std::nullopt;
    Rates rates;
    const QJsonArray runs = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    for (const QJsonValue& run : runs) {
        const QJsonObject o = run.toObject();
        // Prompt processing and generation come as separate rows, told apart by their token
        // counts: (512, 0) is the prompt row and (0, 128) the generation row. Their order in the
        // array does not matter.
        if (o.value(u"n_prompt").toInt() == kPromptTokens && o.value(u"n_gen").toInt() == 0)
            rates.promptPerSecond = o.value(u"avg_ts").toDouble();
        if (o.value(u"n_prompt").toInt() == 0 && o.value(u"n_gen").toInt() == kGenTokens)
            rates.generatePerSecond = o.value(u"avg_ts").toDouble();
    }
    return rates;
}

// Counts the tokens of a full notes request by building one and tokenizing it. Nothing is
// generated, so one thread is enough.
int notesPromptTokens(const QString& path)
{
    auto model = LlamaModel::load(path, loadOptions(1));
    QString transcript;
    // A sentence has 73 to 76 characters for item numbers of up to four digits. Adding stops once
    // the text is within 80 characters of the limit, so the last sentence does not take it past
    // segmentChars.
    for (int i = 0; transcript.size() < SummarizationService::segmentChars - 80; ++i)
        transcript +=
            QStringLiteral("Speaker %1 says the release of item %2 moves by a week because of testing. ")
                .arg(i % 3)
                .arg(i);
    // The count is taken after the chat format has been applied, so the instructions and the
    // format's own tokens are included.
    const auto prompt =
        model->chatPrompt(NotesPrompts::noThinkMessages(NotesPrompts::notesPrompt(transcript, true, 0, 1)));
    return int(model->tokenize(prompt).size());
}

// Adds the time of both phases: 2000 prompt tokens at 100 per second give 20 s, plus notesTokens
// divided by the generation rate. Generation is counted at its full length, so a shorter answer
// would finish sooner. Both rates must be above zero.
void printSegmentEstimate(const char* label, int threads, const Rates& rates, int promptTokens)
{
    const double seconds =
        promptTokens / rates.promptPerSecond + SummarizationService::notesTokens / rates.generatePerSecond;
    // Gets the same rates and token counts as the estimate above, so the printed limit can be
    // compared directly with the printed seconds.
    const corvinta::ScaledLimit limit =
        corvinta::scaledLimit(120.0, corvinta::ModelSpeed{rates.promptPerSecond, rates.generatePerSecond},
                              promptTokens, SummarizationService::notesTokens, 3.0);
    std::printf("segment of %d prompt + %d generated tokens, %s (%d threads): %.1f s; scaled limit %s\n",
                promptTokens, SummarizationService::notesTokens, label, threads, seconds,
                qPrintable(limit.describe()));
}

QString machineLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    // The first three fields are the load averages over 1, 5 and 15 minutes. "0.50 0.40 0.30 2/345
    // 6789" becomes "0.50 0.40 0.30", followed by the CPU count that puts it in proportion.
    const QStringList fields = QString::fromLatin1(file.readAll()).split(u' ');
    return fields.mid(0, 3).join(u' ') +
           QStringLiteral(" on %1 CPUs").arg(corvinta::compute::usableCpuCount());
}

} // namespace

// Returns 2 without a model path and 1 if the engine backends do not load. A llama-bench that
// fails is only reported, and the exit code stays 0.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("model"), QStringLiteral("GGUF file"), QStringLiteral("path")});
    parser.addOption(
        {QStringLiteral("llama-bench"), QStringLiteral("llama-bench executable"), QStringLiteral("path")});
    parser.addOption(
        {QStringLiteral("threads"), QStringLiteral("threads (default: all)"), QStringLiteral("n")});
    parser.addOption(
        {QStringLiteral("reps"), QStringLiteral("repetitions"), QStringLiteral("n"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("variant"), QStringLiteral("CPU variant to load (default: the best)"),
                      QStringLiteral("name")});
    parser.addOption({QStringLiteral("no-estimate"), QStringLiteral("skip the notes-segment estimate")});
    parser.process(app);
    const QString model = parser.value(QStringLiteral("model"));
    if (model.isEmpty()) {
        std::fprintf(stderr, "--model is required\n");
        return 2;
    }
    // The same thread count goes to our layer and to llama-bench; otherwise the ratio would mean
    // nothing.
    const int threads = parser.isSet(QStringLiteral("threads"))
                            ? parser.value(QStringLiteral("threads")).toInt()
                            : corvinta::compute::engineThreadCount();
    // Text that is not a number parses as 0 and is raised to 1, so there is at least one round to
    // take a median of.
    const int reps = std::max(1, parser.value(QStringLiteral("reps")).toInt());
    // Has to come before the first model load, which runs on these backends. The variant name is
    // read afterwards, because it reports what was really loaded.
    if (!corvinta::compute::loadEngineBackends(parser.value(QStringLiteral("variant"))))
        return 1;
    const QString variant = corvinta::compute::loadedCpuVariant();
    std::printf("machine load before: %s\n", qPrintable(machineLoad()));

    // Side by side, round by round: a change of the machine's load falls on both alike. The
    // medians are compared: on a shared machine a single round can run far faster or slower
    // than the rest, and would carry a mean with it.
    const bool compare = parser.isSet(QStringLiteral("llama-bench"));
    OurRuns runs(model, threads);
    std::vector<Rates> ours;
    std::vector<Rates> theirs;
    // Stays true only while each launch succeeds. After one failure the tool is not started again
    // and the comparison is dropped, while our own rounds go on to the full count.
    bool theirsRan = compare;
    for (int r = 0; r < reps; ++r) {
        const Rates one = runs.round();
        ours.push_back(one);
        std::printf("round %d ours        pp %.2f tg %.2f t/s   load %s\n", r + 1, one.promptPerSecond,
                    one.generatePerSecond, qPrintable(machineLoad()));
        // Flushed so that the line appears at once even through a pipe, before the long wait for
        // the child process.
        std::fflush(stdout);
        if (!theirsRan)
            continue;
        // One repetition per call, so that its rounds alternate with ours and are not run as one
        // block.
        const auto other = measureLlamaBench(parser.value(QStringLiteral("llama-bench")), model, threads, 1);
        if (!other) {
            theirsRan = false;
            continue;
        }
        theirs.push_back(*other);
        std::printf("round %d llama-bench pp %.2f tg %.2f t/s   load %s\n", r + 1, other->promptPerSecond,
                    other->generatePerSecond, qPrintable(machineLoad()));
        std::fflush(stdout);
    }
    const Rates ourMedian = medianRates(ours);
    std::printf("ours        (%d threads, %s, median of %d): pp%d %.2f t/s   tg%d %.2f t/s   load %s\n",
                threads, qPrintable(variant), reps, kPromptTokens, ourMedian.promptPerSecond, kGenTokens,
                ourMedian.generatePerSecond, qPrintable(machineLoad()));
    if (compare && theirsRan) {
        const Rates theirMedian = medianRates(theirs);
        std::printf("llama-bench (%d threads, %s, median of %d): pp%d %.2f t/s   tg%d %.2f t/s   load %s\n",
                    threads, qPrintable(variant), reps, kPromptTokens, theirMedian.promptPerSecond,
                    kGenTokens, theirMedian.generatePerSecond, qPrintable(machineLoad()));
        // Above 1 means that our layer is faster: 95 against 100 tokens per second gives 0.950,
        // which just meets the goal.
        std::printf("ratio ours/llama-bench: pp %.3f   tg %.3f   (goal >= 0.95)\n",
                    ourMedian.promptPerSecond / theirMedian.promptPerSecond,
                    ourMedian.generatePerSecond / theirMedian.generatePerSecond);
    } else if (compare) {
        std::printf("llama-bench did not run\n");
    }

    if (parser.isSet(QStringLiteral("no-estimate")))
        return 0;
    const int promptTokens = notesPromptTokens(model);
    printSegmentEstimate("all cores", threads, ourMedian, promptTokens);
    // With two threads the figures are already there; any other count needs a second measurement,
    // which loads the model again.
    const Rates two = threads == 2 ? ourMedian : measureOurs(model, 2, reps);
    printSegmentEstimate("2 cores", 2, two, promptTokens);
    return 0;
}
