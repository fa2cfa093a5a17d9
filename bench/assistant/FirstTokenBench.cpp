// Time to the first streamed token of the assistant's answers on a random-weight model of the
// text model's shape (Qwen3-4B, Q4_K_M), measured through the assistant with the model already
// loaded, for three questions:
//   - an all-meetings question naming a time span ("last week") over a library of --meetings
//     meetings (1,000 unless given),
//   - an all-meetings question without one, ranked by keywords and the retrieval index over the
//     same library,
//   - a one-meeting question in the per-meeting chat, over a meeting with 3,500 characters of
//     notes and a brief summary.
// Each is asked --reps times (3 unless given); the figures are medians. Every answer is stopped
// as soon as its first text has reached the main thread, and the model is released before
// llama.cpp's llama-bench (--llama-bench PATH) reads prompts of the same lengths with the same
// batch size and thread count, so the two never compete for the cores.
//
// The time of each answer is split into: meeting selection, context assembly and prompt
// building (up to the model's generate()); the chat template and tokenisation; making the
// context and its KV cache; reading the prompt; and the first token (sampling it, any further
// decodes until there is visible text, and publishing it on the main thread).
//
//   assistant_first_token_bench --model qwen3-4b-shape-Q4_K_M.gguf [--threads N] [--meetings N]
//                               [--reps N] [--llama-bench PATH]
#include "BenchLibrary.h"
#include "CpuBudget.h"
#include "EngineBackends.h"
#include "LlamaTextModelRuntime.h"
#include "ModelPaths.h"
#include "OrblyAgentService.h"
#include "RAGService.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

using namespace corvinta;

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

// The product's model with a watch on it: when each generation began, what it measured, and a
// stop the benchmark pulls once the first text is out.
class WatchedModel : public LoadedTextModel
{
public:
    explicit WatchedModel(std::shared_ptr<LoadedTextModel> inner) : m_inner(std::move(inner)) {}

    GenerationStats generate(const QList<ChatMessage>& messages, const GenerationParameters& params,
                             const std::function<void(const QString&)>& onChunk,
                             std::stop_token stop) override
    {
        std::stop_source own;
        {
            std::lock_guard lock(m_mutex);
            m_entered = Clock::now();
            m_current = own;
        }
        const std::stop_callback linked(stop, [&own] { own.request_stop(); });
        const GenerationStats stats = m_inner->generate(messages, params, onChunk, own.get_token());
        std::lock_guard lock(m_mutex);
        m_stats = stats;
        return stats;
    }
    void clearCache() override { m_inner->clearCache(); }

    void stopGeneration()
    {
        std::lock_guard lock(m_mutex);
        m_current.request_stop();
    }
    Clock::time_point entered() const
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    GenerationStats stats() const
    {
        std::lock_guard lock(m_mutex);
        return m_stats;
    }

private:
    std::shared_ptr<LoadedTextModel> m_inner;
    mutable std::mutex m_mutex;
    Clock::time_point m_entered;
    std::stop_source m_current;
    GenerationStats m_stats;
};

class WatchedRuntime : public TextModelRuntime
{
public:
    explicit WatchedRuntime(std::shared_ptr<TextModelRuntime> inner) : m_inner(std::move(inner)) {}

    QCoro::Task<void> fetch(QString modelId, ProgressCallback progress, std::stop_token stop) override
    {
        QCoro::Task<void> inner = m_inner->fetch(std::move(modelId), std::move(progress), stop);
        co_await inner;
    }
    QCoro::Task<std::shared_ptr<LoadedTextModel>> load(QString modelId, ProgressCallback progress,
                                                       std::stop_token stop) override
    {
        QCoro::Task<std::shared_ptr<LoadedTextModel>> inner =
            m_inner->load(std::move(modelId), std::move(progress), stop);
        std::shared_ptr<LoadedTextModel> model = co_await inner;
        auto watched = std::make_shared<WatchedModel>(std::move(model));
        m_model = watched;
        co_return watched;
    }
    std::shared_ptr<WatchedModel> model() const { return m_model.lock(); }

private:
    std::shared_ptr<TextModelRuntime> m_inner;
    std::weak_ptr<WatchedModel> m_model;
};

struct Split
{
    double total = 0;      // question to the first text on the main thread
    double selection = 0;  // selection, context assembly, prompt building, up to generate()
    double promptText = 0; // chat template and tokenisation
    double context = 0;    // context and KV cache
    double prompt = 0;     // reading the prompt
    double firstToken = 0; // the rest: sampling, decodes until visible text, publication
    int promptTokens = 0;
};

struct Question
{
    QString label;
    QList<Split> runs;
    int promptTokens() const { return runs.isEmpty() ? 0 : runs.last().promptTokens; }
    Split medians() const
    {
        Split m;
        const auto of = [this](double Split::*field) {
            QList<double> values;
            for (const Split& run : runs)
                values.append(run.*field);
            return median(values);
        };
        m.total = of(&Split::total);
        m.selection = of(&Split::selection);
        m.promptText = of(&Split::promptText);
        m.context = of(&Split::context);
        m.prompt = of(&Split::prompt);
        m.firstToken = of(&Split::firstToken);
        m.promptTokens = promptTokens();
        return m;
    }
};

using TextSeen = std::function<void(const QString&)>;
using Asking = std::function<QCoro::Task<>(const TextSeen&)>;

// The all-meetings chat; `seen` gets every partial text on the main thread.
QCoro::Task<> askAllMeetings(OrblyAgentService* orbly, std::shared_ptr<RAGService> rag, QString question,
                             QList<Meeting> meetings, TextSeen seen)
{
    orbly->createNewSession();
    const QMetaObject::Connection watch =
        QObject::connect(orbly, &OrblyAgentService::streamingResponseChanged, orbly,
                         [orbly, seen] { seen(orbly->streamingResponse()); });
    QCoro::Task<> send = orbly->send(std::move(question), std::move(meetings), std::move(rag));
    co_await send;
    QObject::disconnect(watch);
}

// The per-meeting chat.
QCoro::Task<> askOneMeeting(OrblyAgentService* orbly, QString question, Meeting meeting, TextSeen seen)
{
    QCoro::Task<QString> answer = orbly->generateForMeeting(std::move(question), std::move(meeting), seen);
    co_await answer;
}

// llama-bench's prompt time for `tokens` tokens: the median of its samples, in seconds, or a
// negative number when it could not run.
double llamaBenchPromptSeconds(const QString& tool, const QString& model, int tokens, int batch, int threads,
                               int reps)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const QStringList args{QStringLiteral("-m"),  model,
                           QStringLiteral("-p"),  QString::number(tokens),
                           QStringLiteral("-n"),  QStringLiteral("0"),
                           QStringLiteral("-b"),  QString::number(batch),
                           QStringLiteral("-ub"), QString::number(batch),
                           QStringLiteral("-t"),  QString::number(threads),
                           QStringLiteral("-r"),  QString::number(reps),
                           QStringLiteral("-o"),  QStringLiteral("json")};
    process.start(tool, args);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "llama-bench failed: %s\n", process.readAllStandardError().constData());
        return -1.0;
    }
    const QJsonArray tests = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    if (tests.isEmpty())
        return -1.0;
    QList<double> samples;
    for (const QJsonValue& ns : tests.first().toObject().value(u"samples_ns").toArray())
        samples.append(ns.toDouble() / 1e9);
    return median(samples);
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    QString modelFile;
    QString llamaBench;
    int threads = 0;
    int libraryMeetings = 1000;
    int reps = 3;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--model")
            modelFile = args[i + 1];
        else if (args[i] == u"--llama-bench")
            llamaBench = args[i + 1];
        else if (args[i] == u"--threads")
            threads = args[i + 1].toInt();
        else if (args[i] == u"--meetings")
            libraryMeetings = args[i + 1].toInt();
        else if (args[i] == u"--reps")
            reps = std::max(1, args[i + 1].toInt());
    }
    if (modelFile.isEmpty() || !QFile::exists(modelFile) || libraryMeetings < 1) {
        std::fprintf(stderr,
                     "usage: %s --model FILE.gguf [--threads N] [--meetings N] [--reps N] "
                     "[--llama-bench PATH]\n",
                     argv[0]);
        return 2;
    }
    const int engineThreads = threads > 0 ? threads : compute::engineThreadCount();
    std::printf("load average at start: %s\n", qPrintable(loadAverage()));
    const QString dir = ModelPaths::modelDir(OrblyAgentService::kModelId);
    QFile::link(QFileInfo(modelFile).absoluteFilePath(), dir + QStringLiteral("/Qwen3-4B-Q4_K_M.gguf"));

    auto runtime = std::make_shared<WatchedRuntime>(std::make_shared<LlamaTextModelRuntime>(
        QUrl(QStringLiteral("http://127.0.0.1:9")), LlamaTextModelRuntime::defaultFilePatterns(), threads));
    {
        // A long idle time: the model must stay loaded between the load and the measured answers.
        OrblyAgentService orbly(runtime, home.path() + QStringLiteral("/data"),
                                OrblyTimings{std::chrono::hours(1), std::chrono::minutes(10)});
        const Clock::time_point loadStart = Clock::now();
        QCoro::waitFor(orbly.loadModelIfNeeded());
        std::printf("model loaded in %.1f s, %d threads, CPU variant %s\n",
                    secondsBetween(loadStart, Clock::now()), engineThreads,
                    qPrintable(compute::loadedCpuVariant()));
        std::shared_ptr<WatchedModel> watched = runtime->model();

        const QList<Meeting> library = bench::makeLibrary(libraryMeetings, 40);
        auto rag = std::make_shared<RAGService>();
        QCoro::waitFor(rag->indexAllAsync(library));

        QString notes;
        while (notes.size() < 3500)
            notes += QStringLiteral(
                "- The team agreed to ship the pricing change on Friday; Dana owns the rollout. ");
        notes.truncate(3500);
        Meeting meeting;
        meeting.title = QStringLiteral("Pricing review");
        meeting.date = QDateTime::currentDateTimeUtc().addDays(-1);
        meeting.duration = 1800;
        meeting.summary = notes;
        meeting.briefSummary =
            QStringLiteral("The pricing change ships on Friday, with Dana owning the rollout.");

        // One answer: from the question to its first text on the main thread, then stopped.
        const auto measure = [&watched](const Asking& ask) {
            Clock::time_point firstText{};
            const TextSeen seen = [&firstText, &watched](const QString& soFar) {
                if (firstText == Clock::time_point{} && !soFar.isEmpty()) {
                    firstText = Clock::now();
                    watched->stopGeneration();
                }
            };
            const Clock::time_point asked = Clock::now();
            QCoro::Task<> answer = ask(seen);
            QCoro::waitFor(answer);
            const GenerationStats stats = watched->stats();
            Split split;
            if (firstText == Clock::time_point{}) {
                std::printf("  the answer ended without text\n");
                return split;
            }
            split.total = secondsBetween(asked, firstText);
            split.selection = secondsBetween(asked, watched->entered());
            split.promptText = stats.promptTextSeconds;
            split.context = stats.contextSeconds;
            split.prompt = stats.promptSeconds;
            split.firstToken =
                split.total - split.selection - split.promptText - split.context - split.prompt;
            split.promptTokens = stats.promptTokens;
            std::printf(
                "  run: %.2f s = %.3f selection + %.3f tokenising + %.3f context + %.3f prompt (%d tokens) "
                "+ %.3f first token\n",
                split.total, split.selection, split.promptText, split.context, split.prompt,
                split.promptTokens, split.firstToken);
            return split;
        };
        const auto allMeetings = [&orbly, &rag](const QString& question, const QList<Meeting>& meetings) {
            return Asking([&orbly, &rag, question, meetings](const TextSeen& seen) {
                return askAllMeetings(&orbly, rag, question, meetings, seen);
            });
        };
        const auto oneMeeting = [&orbly](const QString& question, const Meeting& one) {
            return Asking([&orbly, question, one](const TextSeen& seen) {
                return askOneMeeting(&orbly, question, one, seen);
            });
        };

        QList<Question> questions{
            {QStringLiteral("all meetings, a time span (%1 meetings)").arg(libraryMeetings), {}},
            {QStringLiteral("all meetings, ranked (%1 meetings)").arg(libraryMeetings), {}},
            {QStringLiteral("one meeting (3,500 characters of notes)"), {}},
        };
        for (int rep = 0; rep < reps; ++rep) {
            questions[0].runs.append(measure(
                allMeetings(QStringLiteral("What did we decide about the rollout last week?"), library)));
            questions[1].runs.append(measure(
                allMeetings(QStringLiteral("What did we decide about the pricing rollout?"), library)));
            questions[2].runs.append(
                measure(oneMeeting(QStringLiteral("When does the pricing change ship?"), meeting)));
        }
        for (const Question& question : std::as_const(questions)) {
            QStringList totals;
            for (const Split& run : question.runs)
                totals.append(QString::number(run.total, 'f', 2));
            const Split m = question.medians();
            std::printf("%s: first streamed token %.2f s (runs: %s s), prompt %d tokens\n",
                        qPrintable(question.label), m.total, qPrintable(totals.join(QStringLiteral(", "))),
                        m.promptTokens);
            std::printf("  selection, context assembly, prompt building  %6.3f s\n", m.selection);
            std::printf("  chat template and tokenisation                %6.3f s\n", m.promptText);
            std::printf("  context and KV cache                          %6.3f s\n", m.context);
            std::printf("  reading the prompt                            %6.3f s  (%.1f tokens/s)\n",
                        m.prompt, m.prompt > 0 ? m.promptTokens / m.prompt : 0.0);
            std::printf("  first token: sampling, decodes, publication   %6.3f s\n", m.firstToken);
        }
        std::printf("load average after our answers: %s\n", qPrintable(loadAverage()));

        // The model goes before llama-bench starts: nothing of ours runs or holds memory then.
        watched.reset();
        orbly.unloadModel();
        if (!llamaBench.isEmpty()) {
            const int batch = OrblyAgentService::allMeetingsParameters().prefillStepSize;
            for (const Question& question : std::as_const(questions)) {
                const Split m = question.medians();
                const double reference = llamaBenchPromptSeconds(llamaBench, modelFile, m.promptTokens, batch,
                                                                 engineThreads, reps);
                if (reference < 0)
                    continue;
                const double goal = 1.1 * reference + 0.2;
                std::printf("%s: llama-bench reads %d tokens (batch %d, %d threads) in %.2f s; goal %.2f s; "
                            "ours %.2f s (%.2f x llama-bench), %s\n",
                            qPrintable(question.label), m.promptTokens, batch, engineThreads, reference, goal,
                            m.total, m.total / reference, m.total <= goal ? "met" : "missed");
            }
            std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
        }
    }
    return 0;
}
