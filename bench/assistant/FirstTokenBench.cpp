// Time to the first streamed token of an all-meetings answer on a random-weight model of the
// text model's shape (Qwen3-4B, Q4_K_M), measured through the assistant with the model already
// loaded: the meeting selection and context assembly, prompt building and generation start.
// The question goes over a library of --meetings meetings (1,000 unless given), or with
// --meetings 0 over one meeting with a 3,500-character context. With --llama-bench it also runs llama.cpp's
// llama-bench on the same model and prompt length, to put our prompt-processing rate beside
// the engine's own.
//
//   assistant_first_token_bench --model qwen3-4b-shape-Q4_K_M.gguf [--threads N] [--meetings N]
//                               [--llama-bench PATH]
#include "BenchLibrary.h"
#include "CpuBudget.h"
#include "LlamaTextModelRuntime.h"
#include "ModelPaths.h"
#include "OrblyAgentService.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace corvinta;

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
    }
    if (modelFile.isEmpty() || !QFile::exists(modelFile)) {
        std::fprintf(stderr, "usage: %s --model FILE.gguf [--threads N] [--llama-bench PATH]\n", argv[0]);
        return 2;
    }
    const QString dir = ModelPaths::modelDir(OrblyAgentService::kModelId);
    QFile::link(QFileInfo(modelFile).absoluteFilePath(), dir + QStringLiteral("/Qwen3-4B-Q4_K_M.gguf"));

    auto runtime = std::make_shared<LlamaTextModelRuntime>(
        QUrl(QStringLiteral("http://127.0.0.1:9")), LlamaTextModelRuntime::defaultFilePatterns(), threads);
    // A long idle time: the model must stay loaded between the load and the measured answer.
    OrblyAgentService orbly(runtime, home.path() + QStringLiteral("/data"),
                            OrblyTimings{std::chrono::hours(1), std::chrono::minutes(10)});
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(orbly.loadModelIfNeeded());
    std::printf("model loaded in %.1f s\n", double(timer.elapsed()) / 1000.0);

    QString notes;
    while (notes.size() < 3500)
        notes +=
            QStringLiteral("- The team agreed to ship the pricing change on Friday; Dana owns the rollout. ");
    notes.truncate(3500);
    Meeting meeting;
    meeting.title = QStringLiteral("Pricing review");
    meeting.date = QDateTime::currentDateTimeUtc().addDays(-1);
    meeting.duration = 1800;
    meeting.summary = notes;

    const int shownThreads = threads > 0 ? threads : compute::engineThreadCount();
    // Measured from the question to its first partial text; the model is loaded, the context
    // for the prompt is created within the measurement, as for a real first question.
    const auto firstToken = [&](const QString& question, const QList<Meeting>& meetings) {
        qint64 firstTokenMs = -1;
        const QMetaObject::Connection watch =
            QObject::connect(&orbly, &OrblyAgentService::streamingResponseChanged, &orbly, [&] {
                if (firstTokenMs < 0 && !orbly.streamingResponse().isEmpty())
                    firstTokenMs = timer.elapsed();
            });
        orbly.createNewSession();
        timer.restart();
        QCoro::Task<> answer = orbly.send(question, meetings, nullptr);
        while (firstTokenMs < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QObject::disconnect(watch);
        // The rest of the answer is not needed: the process ends without waiting for it.
        return firstTokenMs;
    };
    if (libraryMeetings > 0) {
        const QList<Meeting> library = bench::makeLibrary(libraryMeetings, 40);
        const qint64 libraryMs =
            firstToken(QStringLiteral("What did we decide about the rollout last week?"), library);
        std::printf("time to first streamed token: %.2f s (%d meetings, selection and context assembly "
                    "included, %d threads)\n",
                    double(libraryMs) / 1000.0, libraryMeetings, shownThreads);
    } else {
        const qint64 oneMeetingMs =
            firstToken(QStringLiteral("When does the pricing change ship?"), {meeting});
        std::printf(
            "time to first streamed token: %.2f s (one meeting, 3,500-character context, %d threads)\n",
            double(oneMeetingMs) / 1000.0, shownThreads);
    }
    orbly.unloadModel();

    if (!llamaBench.isEmpty()) {
        QProcess tool;
        QStringList toolArgs{QStringLiteral("-m"), modelFile,
                             QStringLiteral("-p"), QStringLiteral("1024"),
                             QStringLiteral("-n"), QStringLiteral("0"),
                             QStringLiteral("-r"), QStringLiteral("1"),
                             QStringLiteral("-b"), QStringLiteral("512")};
        if (threads > 0)
            toolArgs << QStringLiteral("-t") << QString::number(threads);
        tool.start(llamaBench, toolArgs);
        tool.waitForFinished(-1);
        std::printf("llama-bench prompt processing on the same model:\n%s\n",
                    tool.readAllStandardOutput().constData());
    }
    std::fflush(stdout);
    std::_Exit(0); // the measured answer may still be generating; its tokens are not needed
}
