// Records until it is killed: the process the kill test ends with SIGKILL.
//   audio_recording_kill_helper microphone|system
// Prints "RECORDING <final file>" once the recording runs, then every 50 ms
// "WRITTEN <system seconds> <microphone seconds>": what the service reports its files hold.
#include "AudioRecordingService.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

using namespace corvinta;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool microphone = argc > 1 && qstrcmp(argv[1], "microphone") == 0;
    SettingsStore settings(QDir::tempPath() + QStringLiteral("/corvinta-kill-helper.ini"));
    AudioRecordingService::Timings timings;
    timings.keepAliveSettle = std::chrono::milliseconds(100);
    // The test points $XDG_DATA_HOME at its own folder, and $PULSE_SERVER at its own server.
    AudioRecordingService service(settings, corvinta::DataFolder::standard(), timings, QString());
    service.setCaptureMode(microphone ? CaptureMode::microphone : CaptureMode::systemAudio);
    QTimer progress;
    progress.setInterval(50);
    QObject::connect(&progress, &QTimer::timeout, &app, [&service] {
        const auto p = service.captureProgress();
        std::printf("WRITTEN %.6f %.6f\n", p.system.seconds(), p.microphone.seconds());
        std::fflush(stdout);
    });
    QTimer::singleShot(0, &app, [&service, &progress] {
        [](AudioRecordingService& s, QTimer& progress) -> QCoro::Task<void> {
            try {
                const QUrl url = co_await s.startRecording();
                std::printf("RECORDING %s\n", url.toLocalFile().toUtf8().constData());
                progress.start();
            } catch (const std::exception& e) {
                std::printf("FAILED %s\n", e.what());
            }
            std::fflush(stdout);
        }(service, progress);
    });
    return app.exec();
}
