// CPU time of a system-sound recording with the microphone.
//   bench_audio_capture_cpu [seconds=60]
// Needs a sound server with the test devices (scripts/test-services): sink "spk" as the
// computer's output and the virtual microphone "vmic" fed through sink "micfeed". A tone plays
// into both while the service records; the process's CPU time over the recording is printed
// as a share of one core, with the stop and the mixdown reported apart.
#include "AudioRecordingService.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

using namespace corvinta;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QCoro::Task<void> runBench(AudioRecordingService& service, int seconds, QString tone)
{
    QProcess system;
    QProcess mic;
    system.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("spk"), tone});
    mic.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), tone});
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));

    const QUrl url = co_await service.startRecording();
    const double cpuAtStart = cpuSeconds();
    const auto wallAtStart = std::chrono::steady_clock::now();
    co_await QCoro::sleepFor(std::chrono::seconds(seconds));
    const double recordingCpu = cpuSeconds() - cpuAtStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallAtStart).count();

    const double cpuAtStop = cpuSeconds();
    const auto wallAtStop = std::chrono::steady_clock::now();
    co_await service.stopRecording();
    const double stopCpu = cpuSeconds() - cpuAtStop;
    const double stopWall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallAtStop).count();

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("cores: %u, machine load (1, 5, 15 min): %.2f %.2f %.2f\n",
                std::thread::hardware_concurrency(), load[0], load[1], load[2]);
    std::printf("recording: %.1f s wall, %.3f s CPU = %.2f%% of one core (goal: under 2%%)\n", wall,
                recordingCpu, 100.0 * recordingCpu / wall);
    std::printf("recorded: %.2f s of sound\n", service.recordedDuration());
    std::printf("stop with mixdown: %.2f s wall, %.2f s CPU\n", stopWall, stopCpu);
    std::printf("file: %s\n", url.toLocalFile().toUtf8().constData());
    system.kill();
    mic.kill();
    system.waitForFinished();
    mic.waitForFinished();
    QFile::remove(url.toLocalFile());
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    QTemporaryDir dir;
    const QString tone = dir.path() + QStringLiteral("/tone.wav");
    QProcess::execute(QStringLiteral("sox"),
                      {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                       QStringLiteral("-c"), QStringLiteral("2"), tone, QStringLiteral("synth"),
                       QString::number(seconds + 10), QStringLiteral("sine"), QStringLiteral("440"),
                       QStringLiteral("vol"), QStringLiteral("0.3")});
    SettingsStore settings(dir.path() + QStringLiteral("/settings.ini"));
    AudioRecordingService service(settings, corvinta::DataFolder(dir.path() + QStringLiteral("/Corvinta")));
    QTimer::singleShot(0, &app, [&] { runBench(service, seconds, tone); });
    return app.exec();
}
