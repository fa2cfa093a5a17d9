#pragma once
// The speech engine backed by whisper.cpp: ggml variants from the speech repository on the
// model hub, loaded into whisper.cpp contexts, transcribing files decoded by FFmpeg.
//   WhisperSpeechEngine engine(QUrl(hubHost));
// Lives on the thread that calls it (the main thread); see SpeechEngine.h for the rules.
#include "SpeechEngine.h"
#include "WhisperModel.h"

#include <QUrl>

namespace corvinta::speech {

class WhisperSpeechEngine : public SpeechEngine
{
public:
    explicit WhisperSpeechEngine(QUrl hubHost, int threadCount = defaultWhisperThreadCount());

    QString recommendedVariant() const override;
    // Skips the download when the variant's model file is already there.
    QCoro::Task<QString> downloadVariant(QString variant, QString downloadRoot, DownloadProgressCallback onProgress,
                                         std::stop_token cancel) override;
    QCoro::Task<std::shared_ptr<SpeechModelInstance>> createInstance(SpeechEngineConfig config,
                                                                     std::stop_token cancel) override;

    QUrl hubHost() const { return m_hubHost; }
    int threadCount() const { return m_threadCount; }

private:
    QUrl m_hubHost;
    int m_threadCount;
};

} // namespace corvinta::speech
