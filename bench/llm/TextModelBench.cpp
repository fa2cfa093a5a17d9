// Prompt processing and generation speed of the text model through our llama.cpp layer, next
// to llama-bench's figures for the same file, CPU variant and thread count, and what that means
// for one notes segment. Every figure is printed with the thread count, the CPU variant loaded
// and the machine's load (the machine may be shared: compare figures of one run only).
//
//   bench_text_model --model M.gguf [--llama-bench PATH] [--threads N] [--reps R] [--variant V]
#include "CpuBudget.h"
#include "EngineBackends.h"
#include "LlamaModel.h"
#include "SummarizationService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdio>

using namespace corvinta;

using namespace corvinta::llm;

namespace {

constexpr int kPromptTokens = 512;
constexpr int kGenTokens = 128;

struct Rates
{
    double promptPerSecond = 0;
    double generatePerSecond = 0;
};

QString promptOfTokens(const LlamaModel& model, int tokens)
{
    QString text;
    int i = 0;
    while (int(model.tokenize(text).size()) < tokens)
        text += QStringLiteral(" item%1").arg(i++);
    while (int(model.tokenize(text).size()) > tokens)
        text.chop(1);
    return text;
}

Rates measureOurs(const QString& path, int threads, int reps)
{
    auto model = LlamaModel::load(path, {threads});
    GenerationSettings prefill;
    prefill.maxTokens = 0;
    prefill.prefillBatch = 512;
    const QString prompt = promptOfTokens(*model, kPromptTokens);
    GenerationSettings generate;
    generate.maxTokens = kGenTokens;
    generate.temperature = 0.0f;
    generate.maxTokens = 1;
    model->generate(QStringLiteral("hi"), generate); // warm-up, as llama-bench does
    generate.maxTokens = kGenTokens;
    Rates rates;
    for (int r = 0; r < reps; ++r) {
        const auto pp = model->generate(prompt, prefill);
        rates.promptPerSecond += pp.promptTokens / pp.promptSeconds / reps;
        const auto tg = model->generate(QStringLiteral("hi"), generate);
        rates.generatePerSecond += tg.generatedTokens / tg.generationSeconds / reps;
    }
    return rates;
}

std::optional<Rates> measureLlamaBench(const QString& tool, const QString& path, int threads, int reps)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(tool, {QStringLiteral("-m"), path, QStringLiteral("-t"), QString::number(threads),
                         QStringLiteral("-p"), QString::number(kPromptTokens), QStringLiteral("-n"),
                         QString::number(kGenTokens), QStringLiteral("-b"), QStringLiteral("512"),
                         QStringLiteral("-ub"), QStringLiteral("512"), QStringLiteral("-r"),
                         QString::number(reps), QStringLiteral("-o"), QStringLiteral("json")});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return std::nullopt;
    Rates rates;
    const QJsonArray runs = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    for (const QJsonValue& run : runs) {
        const QJsonObject o = run.toObject();
        if (o.value(u"n_prompt").toInt() == kPromptTokens && o.value(u"n_gen").toInt() == 0)
            rates.promptPerSecond = o.value(u"avg_ts").toDouble();
        if (o.value(u"n_prompt").toInt() == 0 && o.value(u"n_gen").toInt() == kGenTokens)
            rates.generatePerSecond = o.value(u"avg_ts").toDouble();
    }
    return rates;
}

int notesPromptTokens(const QString& path)
{
    auto model = LlamaModel::load(path, {1});
    QString transcript;
    for (int i = 0; transcript.size() < SummarizationService::segmentChars - 80; ++i)
        transcript +=
            QStringLiteral("Speaker %1 says the release of item %2 moves by a week because of testing. ")
                .arg(i % 3)
                .arg(i);
    const auto prompt = model->chatPrompt(
        SummarizationService::noThinkMessages(SummarizationService::notesPrompt(transcript, true, 0, 1)));
    return int(model->tokenize(prompt).size());
}

void printSegmentEstimate(const char* label, int threads, const Rates& rates, int promptTokens)
{
    const double seconds =
        promptTokens / rates.promptPerSecond + SummarizationService::notesTokens / rates.generatePerSecond;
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
    const QStringList fields = QString::fromLatin1(file.readAll()).split(u' ');
    return fields.mid(0, 3).join(u' ') +
           QStringLiteral(" on %1 CPUs").arg(corvinta::compute::usableCpuCount());
}

} // namespace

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
    const int threads = parser.isSet(QStringLiteral("threads"))
                            ? parser.value(QStringLiteral("threads")).toInt()
                            : corvinta::compute::engineThreadCount();
    const int reps = std::max(1, parser.value(QStringLiteral("reps")).toInt());
    if (!corvinta::compute::loadEngineBackends(parser.value(QStringLiteral("variant"))))
        return 1;
    const QString variant = corvinta::compute::loadedCpuVariant();
    std::printf("machine load before: %s\n", qPrintable(machineLoad()));

    const Rates ours = measureOurs(model, threads, reps);
    std::printf("ours        (%d threads, %s): pp%d %.2f t/s   tg%d %.2f t/s   load %s\n", threads,
                qPrintable(variant), kPromptTokens, ours.promptPerSecond, kGenTokens, ours.generatePerSecond,
                qPrintable(machineLoad()));
    if (parser.isSet(QStringLiteral("llama-bench"))) {
        if (const auto theirs =
                measureLlamaBench(parser.value(QStringLiteral("llama-bench")), model, threads, reps)) {
            std::printf("llama-bench (%d threads, %s): pp%d %.2f t/s   tg%d %.2f t/s   load %s\n", threads,
                        qPrintable(variant), kPromptTokens, theirs->promptPerSecond, kGenTokens,
                        theirs->generatePerSecond, qPrintable(machineLoad()));
            std::printf("ratio ours/llama-bench: pp %.3f   tg %.3f   (goal >= 0.95)\n",
                        ours.promptPerSecond / theirs->promptPerSecond,
                        ours.generatePerSecond / theirs->generatePerSecond);
        } else {
            std::printf("llama-bench did not run\n");
        }
    }

    if (parser.isSet(QStringLiteral("no-estimate")))
        return 0;
    const int promptTokens = notesPromptTokens(model);
    printSegmentEstimate("all cores", threads, ours, promptTokens);
    const Rates two = threads == 2 ? ours : measureOurs(model, 2, reps);
    printSegmentEstimate("2 cores", 2, two, promptTokens);
    return 0;
}
