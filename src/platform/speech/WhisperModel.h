#pragma once
// One loaded ggml Whisper model (a whisper.cpp context) and its transcription of audio.
//   auto model = WhisperModel::load(file, u"tiny-en"_qs, cancel);
//   auto results = model.value()->transcribeFile(path, DecodingOptions{}, cancel);
// Thread rule (whisper.cpp's own): one model may be used by one thread at a time; different
// models may run side by side. Loading and transcription block, so run them on a worker
// thread. whisper.cpp's log lines go to ours under "[whisper]" from the first load on.
// Device: a Vulkan GPU with room for the whole model, otherwise the CPU (ModelDevice.h); a GPU
// on which the load fails leaves the model on the CPU. One log line says which and why.
// Memory: destroying the model frees its whisper.cpp context, then logs
// "[WhisperModel] Model freed: <variant>".
#include "ModelDevice.h"
#include "SpeechTypes.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct whisper_context;
struct whisper_full_params;

namespace corvinta::speech {

// whisper.cpp's parameters for one transcription with these options and this many threads.
// Options whisper.cpp has no setting for are listed beside DecodingOptions.
whisper_full_params whisperParams(const DecodingOptions& options, int threadCount);

// The language a transcription asks whisper.cpp for: the one given, otherwise "auto" (the
// engine detects it) for a multilingual model and "en" for an English-only (".en") one.
// whisper.cpp's own default is "en", which turns every meeting into English.
QString transcriptionLanguage(const std::optional<QString>& asked, bool multilingualModel);

// Threads for whisper.cpp: the usable physical cores (compute::engineThreadCount()), at most 8
// (more does not speed its kernels up).
int defaultWhisperThreadCount();

// Sends whisper.cpp's and ggml's log into ours and loads the back ends; called by load(), safe
// to call again.
void routeWhisperLog();

class WhisperModel
{
public:
    // Loads a ggml model file. A stop requested on cancel stops the read between tensors and fails the
    // load. variant is the name the model reports; the folder is the file's folder.
    static Outcome<std::unique_ptr<WhisperModel>>
    load(const QString& modelFile, const QString& variant, std::stop_token cancel = {},
         int threadCount = defaultWhisperThreadCount(),
         compute::DevicePreference device = compute::DevicePreference::Automatic);
    ~WhisperModel();
    WhisperModel(const WhisperModel&) = delete;
    WhisperModel& operator=(const WhisperModel&) = delete;

    QString variant() const { return m_variant; }
    QString modelFolder() const { return m_folder; }
    int threadCount() const { return m_threadCount; }
    const compute::ModelDevice& device() const { return m_device; }
    // Whether the model knows more languages than English.
    bool isMultilingual() const;

    // Decodes the file (AudioDecoder.h) and transcribes it. Segment times are clamped into the
    // audio's length; whisper.cpp reports the end of the last window's padding otherwise. A set
    // stop requested on cancel ends the run through whisper.cpp's abort callback and fails it.
    Outcome<std::vector<SpeechTranscriptionResult>>
    transcribeFile(const QString& audioPath, const DecodingOptions& options, std::stop_token cancel = {});
    // The same for samples already at 16 kHz mono.
    Outcome<std::vector<SpeechTranscriptionResult>> transcribeSamples(const std::vector<float>& samples,
                                                                      const DecodingOptions& options,
                                                                      std::stop_token cancel = {});

private:
    struct ContextFreer
    {
        void operator()(whisper_context* context) const;
    };
    WhisperModel(whisper_context* context, QString variant, QString folder, int threadCount,
                 compute::ModelDevice device);

    std::unique_ptr<whisper_context, ContextFreer> m_context;
    QString m_variant;
    QString m_folder;
    int m_threadCount;
    compute::ModelDevice m_device;
};

} // namespace corvinta::speech
