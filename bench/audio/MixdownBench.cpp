// Wall time of mixing two working files into M4A, against the ffmpeg program doing the same
// mix (the microphone placed 0.42 s after the system sound) and AAC encoding at the same bit rate.
//   bench_audio_mixdown [minutes=60] [folder=temporary]
// Makes a system working file (48 kHz stereo float) and a microphone working file (44.1 kHz
// stereo float, as the virtual test microphone records) of that length first.
#include "AudioMixdown.h"
#include "CafFileWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>
#include <vector>

using namespace corvinta;

namespace {

// Generates two noisy tones, times the in-process mixdown of them, then times an ffmpeg child
// process on the same inputs and prints the ratio and both output sizes. makeWorkingFile streams
// each input to disk in short blocks, so memory use does not grow with the length, and exits the
// program if the file cannot be created. Both inputs have to be finished before either mix starts,
// and the sizes have to be read before the files are removed.
void makeWorkingFile(const QString& path, int rateHz, double seconds, double frequencyHz)
{
    auto writer = CafFileWriter::create(path, rateHz, 2);
    if (!writer) {
        std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
        std::exit(1);
    }
    // The fixed seed gives the same noise on every run, so timings of different runs compare like
    // with like.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    // Twenty milliseconds of frames: 960 at 48,000 Hz and 882 at 44,100 Hz.
    const int block = rateHz / 50;
    std::vector<float> samples(size_t(block) * 2);
    const int64_t total = int64_t(seconds * rateHz);
    for (int64_t at = 0; at < total; at += block) {
        for (int i = 0; i < block; ++i) {
            // The phase comes from the absolute frame position, not the index within the block, so
            // the sine continues without a jump at block borders.
            const float s =
                0.3f * float(std::sin(2 * M_PI * frequencyHz * double(at + i) / rateHz)) + noise(random);
            samples[size_t(2 * i)] = s;
            samples[size_t(2 * i + 1)] = s;
        }
        // The count is in frames, not samples, and the last block may be short: 1,000 frames at
        // 48,000 Hz are written as 960 and then 40.
        writer->write(samples.data(), std::min<int64_t>(block, total - at));
    }
    writer->finish();
}

double timed(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double minutes = argc > 1 ? std::atof(argv[1]) : 60.0;
    QTemporaryDir temporary;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    const QString sys = dir + QStringLiteral("/.tmp_sys_bench.caf");
    const QString mic = dir + QStringLiteral("/.tmp_mic_bench.caf");
    const QString ours = dir + QStringLiteral("/ours.m4a");
    const QString theirs = dir + QStringLiteral("/ffmpeg.m4a");
    // One offset serves three places that have to agree: the microphone file's length, its start
    // in our mix and ffmpeg's delay.
    constexpr double kMicStart = 0.42;
    const MixdownOptions options;

    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    std::printf("making two %.0f-minute working files…\n", minutes);
    makeWorkingFile(sys, 48000, minutes * 60, 440);
    // Shortened by the offset so that both sources end together: for 60 minutes, 0.42 s + 3,599.58
    // s = 3,600 s.
    makeWorkingFile(mic, 44100, minutes * 60 - kMicStart, 1000);

    MixdownResult result;
    const double oursSeconds = timed([&] {
        result = mixdownToM4a({{sys, 0.0}, {mic, kMicStart}}, ours, options);
    });
    if (result.outcome != MixdownResult::Outcome::Completed) {
        std::fprintf(stderr, "mixdown failed: %s\n", result.error.toUtf8().constData());
        return 1;
    }
    // The adelay filter takes milliseconds for each channel, separated by a bar, so 0.42 s becomes
    // "420|420" for the stereo input.
    const QString delayMs = QString::number(int(kMicStart * 1000));
    const double ffmpegSeconds = timed([&] {
        // execute blocks until ffmpeg exits, so its process start is part of the measured time.
        // Setting normalize=0 stops amix from scaling the inputs down.
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                           QStringLiteral("-i"), sys, QStringLiteral("-i"), mic,
                           QStringLiteral("-filter_complex"),
                           QStringLiteral("[1]adelay=") + delayMs + u'|' + delayMs +
                               QStringLiteral("[m];[0][m]amix=inputs=2:duration=longest:normalize=0"),
                           QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                           QString::number(options.bitRate), QStringLiteral("-ar"),
                           QString::number(options.sampleRateHz), theirs});
    });
    std::printf("mixdown: %.2f s, ffmpeg: %.2f s, ratio %.3f (goal: at most 1.1)\n", oursSeconds,
                ffmpegSeconds, oursSeconds / ffmpegSeconds);
    std::printf("sizes: ours %lld bytes, ffmpeg %lld bytes\n", (long long)QFile(ours).size(),
                (long long)QFile(theirs).size());
    // The temporary directory cleans up after itself, but a folder given on the command line does
    // not, so the files are removed by name.
    for (const QString& f : {sys, mic, ours, theirs})
        QFile::remove(f);
    return 0;
}
