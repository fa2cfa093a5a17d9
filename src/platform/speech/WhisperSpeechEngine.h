#pragma once
// The speech engine backed by whisper.cpp: ggml variants from the speech repository on the
// model hub ("ggml-<variant>.bin" at revision "main", no access token), loaded into whisper.cpp
// contexts, transcribing files decoded by FFmpeg.
//   WhisperSpeechEngine engine(HubClient::defaultHost());
// Lives on the thread that created it, which needs a running event loop (it owns the hub
// client); see SpeechEngine.h for the rules.
#include "HubClient.h"
#include "SpeechEngine.h"
#include "WhisperModel.h"

#include <QUrl>
#include <memory>

namespace corvinta::speech {

class WhisperSpeechEngine : public SpeechEngine
{
public:
    explicit WhisperSpeechEngine(QUrl hubHost = HubClient::defaultHost(),
                                 int threadCount = defaultWhisperThreadCount());
    ~WhisperSpeechEngine() override;

    QString recommendedVariant() const override;
    // Fetches "ggml-<variant>.bin" into the variant's folder below downloadRoot; the hub is not
    // asked when the file is already there. The file only appears once it arrived whole and
    // checked (HubClient.h).
    QCoro::Task<QString> downloadVariant(QString variant, QString downloadRoot,
                                         DownloadProgressCallback onProgress,
                                         std::stop_token cancel) override;
    // Asks the hub whatever is there: a present file it does not confirm (size, SHA-256) is
    // fetched again (HubClient::PresentFiles::Check).
    QCoro::Task<QString> refetchVariant(QString variant, QString downloadRoot,
                                        DownloadProgressCallback onProgress, std::stop_token cancel) override;
    QCoro::Task<std::shared_ptr<SpeechModelInstance>> createInstance(SpeechEngineConfig config,
                                                                     std::stop_token cancel) override;

    QUrl hubHost() const { return m_hub->host(); }
    int threadCount() const { return m_threadCount; }

private:
    QCoro::Task<QString> fetchVariant(QString variant, QString downloadRoot,
                                      DownloadProgressCallback onProgress, std::stop_token cancel,
                                      HubClient::PresentFiles present);
    std::unique_ptr<HubClient> m_hub;
    int m_threadCount;
};

} // namespace corvinta::speech
