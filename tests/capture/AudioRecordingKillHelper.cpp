// Records until it is killed: the process the kill test ends with SIGKILL.
//   audio_recording_kill_helper microphone|system
// Prints "RECORDING <final file>" once the recording runs.
#include "AudioRecordingService.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool microphone = argc > 1 && qstrcmp(argv[1], "microphone") == 0;
    SettingsStore settings(QDir::tempPath() + QStringLiteral("/corvinta-kill-helper.ini"));
    AudioRecordingService::Timings timings;
    timings.keepAliveSettle = std::chrono::milliseconds(100);
    AudioRecordingService service(settings, timings, QString());
    service.setCaptureMode(microphone ? CaptureMode::microphone : CaptureMode::systemAudio);
    QTimer::singleShot(0, &app, [&service] {
        [](AudioRecordingService& s) -> QCoro::Task<void> {
            try {
                const QUrl url = co_await s.startRecording();
                std::printf("RECORDING %s\n", url.toLocalFile().toUtf8().constData());
            } catch (const std::exception& e) {
                std::printf("FAILED %s\n", e.what());
            }
            std::fflush(stdout);
        }(service);
    });
    return app.exec();
}
