#pragma once
// Value types shared by the speech layer and its callers. All are plain copyable values that
// may cross threads freely. Long steps take a std::stop_token: a stop requested from any thread
// is noticed at the step's next check (whisper.cpp's abort callback, the model loader's reads,
// the decoder's packet loop) and ends the step with a failure.
#include <QString>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace corvinta::speech {

// A value or a sentence saying why there is none.
template <typename T> class Outcome
{
public:
    Outcome(T value) : m_value(std::move(value)) {}
    static Outcome failure(QString error)
    {
        Outcome outcome;
        outcome.m_error = std::move(error);
        return outcome;
    }
    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T&& takeValue() { return std::move(*m_value); }
    const QString& error() const { return m_error; }

private:
    Outcome() = default;
    std::optional<T> m_value;
    QString m_error;
};

// One timed piece of an engine result. Times are seconds from the start of the audio.
struct SpeechSegmentData
{
    float startSeconds = 0;
    float endSeconds = 0;
    QString text;
    // Mean natural-log probability of the segment's sampled tokens (text and timestamps).
    float averageLogProbability = 0;
};

// The result of one transcription window sequence; whisper.cpp gives one per file.
struct SpeechTranscriptionResult
{
    std::vector<SpeechSegmentData> segments;
};

// The decoding options of one transcription, limited to what whisper.cpp can be told. The
// defaults are the ones every transcription of the application uses. whisper.cpp has no knob
// for: top-k sampling, a prefill cache, a first-token log-probability threshold, a window
// clip time, prefix tokens, a window-seek limit, a per-window sample length (fixed at 220
// tokens inside whisper.cpp) or a fallback count (it raises the temperature by the increment
// until 1.0, which at 0.2 is five fallbacks).
struct DecodingOptions
{
    bool verbose = false;                        // the engine's own console output
    bool translate = false;                      // false: transcribe
    std::optional<QString> language;             // none: whisper.cpp's default
    std::optional<bool> detectLanguage;          // none: whisper.cpp's default
    float temperature = 0.0f;                    // 0: greedy
    float temperatureIncrementOnFallback = 0.2f; // 0 turns the fallback off
    bool skipSpecialTokens = true;
    bool timestamps = true;
    bool wordTimestamps = false;
    std::optional<float> maxInitialTimestampSeconds; // none: no limit on the first timestamp
    std::vector<int> promptTokens;
    bool suppressBlank = false;
    // whisper.cpp's nearest measure is the entropy of the window's last tokens.
    float compressionRatioThreshold = 2.4f;
    float logProbThreshold = -1.0f;
    float noSpeechThreshold = 0.6f;
};

} // namespace corvinta::speech
