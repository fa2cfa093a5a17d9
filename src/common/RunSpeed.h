#pragma once
// How fast a model runs on this machine, stored between runs, and the time limits scaled by it.
//
//   RunSpeedBook book(dataDir + u"/model_speed.json"_qs);
//   const ScaledLimit limit = book.limit(modelId, 120.0, promptTokens, maxTokens);
//   ... run the generation under limit.seconds ...
//   book.recordRun(modelId, measured);   // the run's own prompt and generation rates
//
// A fixed limit that suits a fast GPU stops correct runs on a CPU. The given limit is the
// floor; above it, the limit is `slack` times the time the run needs at the rates measured
// here: promptTokens / prompt rate + maxTokens / generation rate. A limit then stops only a run
// that is stuck or far slower than this machine goes.
//
// A floor that has run out (zero, see limitHasRunOut() in TimeLimit.h) is never scaled: the
// limit stays zero whatever the rates, and the race fails the run before it starts. So a limit
// given as zero means "no time at all" on every machine.
//
// Rates: the last run that processed or generated enough tokens to measure gives the rates;
// until one has, the load's warm-up gives an estimate. A run stopped at its limit counts too: if
// it was still reading its prompt, tokens / seconds is above the real rate, and the next limit
// is at least `slack` times the time it had, so a machine slower than the rates grows its limits
// run by run instead of failing for ever. A warm-up prompt is a handful of tokens
// in one small batch, whose cost is mostly reading the weights once, as for one generated
// token: prompt rate = its tokens / its seconds, generation rate = 1 / its seconds. Both lie
// below the real rates, so the estimated limits are generous.
//
// A speech model's rate is seconds of audio transcribed per second of work, kept beside the
// token rates under its own key; its limit is the floor (which may grow with the length of the
// audio) or `slack` times the audio's length at that rate, whichever is more. A transcription
// stopped at its limit is recorded as well, with the time it had, so the next limit is at least
// `slack` times longer.
//
// Thread rules: all members may be called from any thread (one lock); each change writes the
// file whole (QSaveFile). An unreadable file is logged and left alone until the next change.
#include <QHash>
#include <QString>
#include <mutex>
#include <optional>

namespace corvinta {

struct RunMeasurement
{
    int promptTokens = 0;
    double promptSeconds = 0.0;
    int generatedTokens = 0;
    double generationSeconds = 0.0;
};

struct ModelSpeed
{
    double promptTokensPerSecond = 0.0;
    double generatedTokensPerSecond = 0.0;
};

struct ScaledLimit
{
    double seconds = 0.0;
    std::optional<ModelSpeed> speed; // none: no rate known, the floor holds
    // "120 s (the floor)", "412 s (3 × 1879 prompt tokens at 45.0/s + 1800 at 9.8/s)" or, for a
    // floor that has run out, "0 s (run out)".
    QString describe() const;
    double floorSeconds = 0.0;
    int promptTokens = 0;
    int maxTokens = 0;
    double slack = 0.0;
};

// The limit of one transcription of `audioSeconds` of audio.
struct ScaledAudioLimit
{
    double seconds = 0.0;
    std::optional<double> audioSecondsPerSecond; // none: no rate known, the floor holds
    // "600 s (the floor)", "2262 s (3 × 754 s of audio at 1.0 s/s)" or "0 s (run out)".
    QString describe() const;
    double floorSeconds = 0.0;
    double audioSeconds = 0.0;
    double slack = 0.0;
};

// The limit for one run; pure. A floor that has run out stays the limit, unscaled.
ScaledLimit scaledLimit(double floorSeconds, std::optional<ModelSpeed> speed, int promptTokens, int maxTokens,
                        double slack);
ScaledAudioLimit scaledAudioLimit(double floorSeconds, std::optional<double> audioSecondsPerSecond,
                                  double audioSeconds, double slack);

class RunSpeedBook
{
public:
    // Runs below these counts are too short to measure a rate.
    static constexpr int kMinPromptTokens = 64;
    static constexpr int kMinGeneratedTokens = 16;
    // Transcriptions of less audio than this are too short to measure a rate.
    static constexpr double kMinAudioSeconds = 1.0;

    // `file` empty: rates are kept in memory only. `slack`: how many times the expected time a
    // run may take before its limit stops it.
    explicit RunSpeedBook(QString file = {}, double slack = 3.0);

    // The rates to plan with: the last measured run's, else the warm-up's estimate.
    std::optional<ModelSpeed> speed(const QString& model) const;
    // The prompt length of the last measured run (a vision prompt's image tokens are known only
    // once it ran).
    std::optional<int> lastPromptTokens(const QString& model) const;
    ScaledLimit limit(const QString& model, double floorSeconds, int promptTokens, int maxTokens) const;

    void recordRun(const QString& model, const RunMeasurement& run);

    // Speech models: the measured rate, the limit of a transcription, and the record of one
    // (`seconds` of work for `audioSeconds` of audio).
    std::optional<double> audioRate(const QString& model) const;
    ScaledAudioLimit audioLimit(const QString& model, double floorSeconds, double audioSeconds) const;
    void recordAudioRun(const QString& model, double audioSeconds, double seconds);
    void setAudioRate(const QString& model, double audioSecondsPerSecond);
    void recordWarmUp(const QString& model, const RunMeasurement& warmUp);
    // Sets the measured rates directly (what a run would have recorded).
    void setMeasuredSpeed(const QString& model, ModelSpeed speed);

    QString file() const { return m_file; }

private:
    struct Entry
    {
        std::optional<double> promptRate;     // last run
        std::optional<double> generationRate; // last run
        std::optional<ModelSpeed> warmUp;     // the last warm-up's estimate
        std::optional<int> promptTokens;      // last run
        std::optional<double> audioRate;      // last transcription: audio seconds per second
    };
    void read();
    void write() const; // under m_lock

    QString m_file;
    double m_slack;
    mutable std::mutex m_lock;
    QHash<QString, Entry> m_entries;
};

} // namespace corvinta
