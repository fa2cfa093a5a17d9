#pragma once
// What main() (or a test) hands the application state: folders, the settings, the platform
// layers, hosts and timings. Every pointer must outlive the state.
//
//   AppState::Environment env;
//   env.settings = &settings;
//   env.dataFolder = DataFolder::standard();
//   AppState state(std::move(env));
#include "AppState.h"
#include "AudioRecordingService.h"
#include "DataFolder.h"
#include "FeedbackService.h"
#include "MeetingDetectionService.h"
#include "OrblyAgentService.h"
#include "ScreenSamplerService.h"
#include "SentenceEmbedding.h"
#include "SummarizationService.h"
#include "UpdateService.h"
#include "VisualWalkService.h"

#include <QUrl>
#include <chrono>
#include <memory>

namespace corvinta {

struct AppState::Environment
{
    // Compute threads of the note and visual-walk models; 0: compute::engineThreadCount().
    int engineThreads = 0;
    SettingsStore* settings = nullptr;
    // The application data folder: the meetings, notes, recordings, screenshots, the models'
    // state and the assistant's sessions. Required (main() passes DataFolder::standard()).
    corvinta::DataFolder dataFolder;
    QString documentsDirectory; // where imported audio is copied
    QString buildNumber;
    QString soundServerAddress; // empty: the session's own sound server
    std::shared_ptr<corvinta::speech::SpeechEngine> speechEngine;
    std::shared_ptr<TextModelRuntime> assistantRuntime;
    // The retrieval index's sentence embedding; none (the default) uses its fallback vectors.
    corvinta::SentenceEmbeddingFactory sentenceEmbedding;
    // The windows the screen picker offers (those it can capture).
    WindowSource* windows = nullptr;
    // The windows meeting detection reads titles from; null: `windows`.
    WindowSource* detectionWindows = nullptr;
    NotificationCenter* notifications = nullptr;
    std::shared_ptr<ScreenCapture> screenCapture;
    // The desktop portal's screen casting, on Wayland desktops (where the X server shows
    // only XWayland windows); none on X11. When set, screens are captured through it.
    PortalScreenCast* screenCast = nullptr;
    // How long a full-screen snapshot through the portal waits for the stream's first frame.
    std::chrono::milliseconds portalFirstFrameTimeout{5000};
    QUrl hubHost;
    // Whether local notifications are posted at all; they are also skipped while the
    // center knows of no notification service (NotificationCenter::mayPost()).
    bool notificationsEnabled = true;
    int speakerPauseMs = 300;
    int silenceCheckIntervalMs = 1000;
    UpdateService::Timings updateTimings;
    FeedbackService::Timings feedbackTimings;
    AudioRecordingService::Timings audioTimings;
    SummarizationService::Timings summarizationTimings;
    VisualWalkService::Timings visualWalkTimings;
    corvinta::OrblyTimings assistantTimings;
    MeetingDetectionService::Timings meetingDetectionTimings;
    ScreenSamplerService::Timings screenSamplerTimings;
};

} // namespace corvinta
