// Measures our side of the speech benchmarks; run-speech-bench.sh compares it with whisper.cpp's
// own command-line program and with the ffmpeg program.
//   speech_bench transcribe <ggml model> <audio file> <threads>
//   speech_bench decode <audio file>
// Prints one line "seconds=<wall time> …". The transcription runs through TranscriptionService
// (model load, decoding, inference, release) with a private HOME, so the developer's own model
// folder is never touched.
#include "AudioDecoder.h"
#include "CpuBudget.h"
#include "EngineBackends.h"
#include "ModelPaths.h"
#include "SpeechVariants.h"
#include "TranscriptionService.h"
#include "WhisperSpeechEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>

using namespace corvinta;

namespace {

int transcribe(const QString& modelFile, const QString& audioFile, int threads)
{
    const QString variant = speech::recommendedVariantForThisComputer();
    const QString target = speech::variantModelFile(ModelPaths::base(), variant);
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!QFile::link(QFileInfo(modelFile).absoluteFilePath(), target)) {
        std::fprintf(stderr, "cannot link the model into %s\n", qPrintable(target));
        return 1;
    }
    // The same work as whisper-cli -bs 1 -nf: greedy, no temperature fallback, and the CLI's
    // fixed settings (blank suppression, a first timestamp within 1 s).
    speech::DecodingOptions options;
    options.temperatureIncrementOnFallback = 0.0f;
    options.suppressBlank = true;
    options.maxInitialTimestampSeconds = 1.0f;
    auto engine =
        std::make_shared<speech::WhisperSpeechEngine>(QUrl(QStringLiteral("http://127.0.0.1:1")), threads);
    TranscriptionService service(engine, TranscriptionService::TimeLimits{}, options);

    QElapsedTimer timer;
    timer.start();
    const auto segments = QCoro::waitFor(service.transcribe(QUrl::fromLocalFile(audioFile)));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("seconds=%.3f segments=%lld threads=%d cpus=%d variant=%s\n", seconds,
                static_cast<long long>(segments.size()), threads, compute::usableCpuCount(),
                qPrintable(compute::loadedCpuVariant()));
    return service.statusMessage() == QStringLiteral("Transcription complete") ? 0 : 1;
}

int decode(const QString& audioFile)
{
    QElapsedTimer timer;
    timer.start();
    const auto audio = speech::decodeAudioFile(audioFile);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!audio) {
        std::fprintf(stderr, "%s\n", qPrintable(audio.error()));
        return 1;
    }
    std::printf("seconds=%.3f samples=%zu cpus=%d\n", seconds, audio.value().size(),
                compute::usableCpuCount());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/corvinta-bench-XXXXXX"));
    qputenv("HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == u"transcribe")
        return transcribe(args[2], args[3], args[4].toInt());
    if (args.size() == 3 && args[1] == u"decode")
        return decode(args[2]);
    std::fprintf(stderr, "usage: speech_bench transcribe <model> <audio> <threads> | decode <audio>\n");
    return 2;
}
