#pragma once
// What the application-state tests share: the tiny models in the places the services look, and
// an environment of real parts (the shared sound server, X server and session bus) with no
// model hub.
#include "AppEnvironment.h"
#include "AppState.h"
#include "LlamaTextModelRuntime.h"
#include "ModelManager.h"
#include "ModelPaths.h"
#include "ScreenCapture.h"
#include "TestSupport.h"
#include "WhisperSpeechEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace corvinta::test {

inline void copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString() << " -> " << to.toStdString();
}

// The tiny speech models: the plain one, whose random output may hold no segment at all (and
// is quick), and the one whose decoder writes a timed segment for every window of sound, so
// that a recording has a transcript to label and take notes from.
inline const QString kPlainSpeechModel = QStringLiteral("ggml-tiny-en.bin");
inline const QString kTimedSpeechModel = QStringLiteral("ggml-tiny-en-timed.bin");

// Puts the tiny models where the services look for them, so nothing is downloaded.
inline void placeTinyModels(const QString& speechModel = kPlainSpeechModel)
{
    const QString whisper = fixturesDir() + u'/' + speechModel;
    for (const QString& variant : {QStringLiteral("large-v3-turbo-q5_0"), QStringLiteral("small-q5_1")})
        copyFile(whisper, ModelPaths::whisperParentDir() + u'/' + variant + QStringLiteral("/ggml-") +
                              variant + QStringLiteral(".bin"));
    copyFile(fixturesDir() + QStringLiteral("/qwen3-tiny-eot.gguf"),
             ModelPaths::modelDir(ModelManager::kTextModelId) + QStringLiteral("/Qwen3-4B-Q4_K_M.gguf"));
}

// Takes the tiny models away again, for the tests after one that needed them.
inline void removeTinyModels()
{
    QDir(ModelPaths::whisperParentDir()).removeRecursively();
    QDir(ModelPaths::modelDir(ModelManager::kTextModelId)).removeRecursively();
}

// Recording timings of a test: no settling pause after the keep-alive, which only a Bluetooth
// headset needs, and a fine clock. The screen sampler's first pass comes at once, the next
// ones 50 ms apart.
inline AudioRecordingService::Timings testAudioTimings()
{
    AudioRecordingService::Timings timings;
    timings.keepAliveSettle = std::chrono::milliseconds(0);
    timings.clockInterval = std::chrono::milliseconds(20);
    return timings;
}
inline ScreenSamplerService::Timings testSamplerTimings()
{
    ScreenSamplerService::Timings timings;
    timings.initialDelay = std::chrono::milliseconds(20);
    timings.passInterval = std::chrono::milliseconds(50);
    return timings;
}

// The environment main() builds, with the engines on the tests' thread count and a hub where
// nothing listens. `windows` and `notifications` outlive the state.
inline AppState::Environment testEnvironment(SettingsStore* settings, const QString& dataDirectory,
                                             const QString& documentsDirectory, WindowSource* windows,
                                             NotificationCenter* notifications, int speakerPauseMs = 10)
{
    AppState::Environment env;
    env.settings = settings;
    env.dataFolder = DataFolder(dataDirectory);
    env.documentsDirectory = documentsDirectory;
    env.buildNumber = QStringLiteral("1");
    const QUrl noHub(QStringLiteral("http://127.0.0.1:9"));
    env.speechEngine = std::make_shared<speech::WhisperSpeechEngine>(noHub, kEngineThreads);
    env.assistantRuntime = std::make_shared<LlamaTextModelRuntime>(
        noHub, LlamaTextModelRuntime::defaultFilePatterns(), kEngineThreads);
    env.engineThreads = kEngineThreads;
    env.windows = windows;
    env.notifications = notifications;
    env.screenCapture = std::make_shared<ScreenCapture>();
    env.hubHost = noHub; // nothing listens: no download
    env.speakerPauseMs = speakerPauseMs;
    env.audioTimings = testAudioTimings();
    env.screenSamplerTimings = testSamplerTimings();
    return env;
}

} // namespace corvinta::test
