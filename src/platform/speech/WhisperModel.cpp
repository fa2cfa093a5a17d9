/*
 * Loads a ggml model file into a whisper.cpp context and turns audio samples into timed text
 * segments. load() checks the file, picks a device and feeds whisper.cpp through read callbacks
 * that also watch the stop token; when a GPU attempt gives no context, it tries once more on the
 * CPU. transcribeFile() decodes the audio and hands it to transcribeSamples(), which runs the
 * context and copies the segments out as values. Failures and cancellation come back as failed
 * Outcomes.
 */
#include "WhisperModel.h"

#include "AudioDecoder.h"
#include "CpuBudget.h"
#include "EngineBackends.h"
#include "Log.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <whisper.h>

namespace corvinta::speech {

namespace {

// whisper.cpp writes a line in pieces (GGML_LOG_LEVEL_CONT); pieces are joined per thread and a
// line is logged once its newline arrives.
void whisperLogCallback(ggml_log_level level, const char* text, void*)
{
    thread_local QByteArray pending;
    thread_local ggml_log_level pendingLevel = GGML_LOG_LEVEL_INFO;
    if (level != GGML_LOG_LEVEL_CONT)
        pendingLevel = level;
    // Continuation pieces keep the level of the piece before them, so the rest of a debug line is
    // dropped too.
    if (pendingLevel == GGML_LOG_LEVEL_DEBUG || !text)
        return;
    pending.append(text);
    qsizetype newline;
    // One call may complete several lines or none: "ab" followed by "c\nd" logs "abc" and leaves
    // "d" waiting for its newline.
    while ((newline = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(newline);
        pending.remove(0, newline + 1);
        if (!line.trimmed().isEmpty())
            logLine(u"whisper", QString::fromUtf8(line));
    }
}

struct FileReader
{
    std::FILE* file = nullptr;
    std::stop_token cancel;
};

size_t readModel(void* context, void* output, size_t size)
{
    auto* reader = static_cast<FileReader*>(context);
    // After a stop the output is zeroed, so that the loader does not act on uninitialised values
    // before it next asks modelAtEnd().
    if (reader->cancel.stop_requested()) {
        std::memset(output, 0, size);
        return 0;
    }
    const size_t got = std::fread(output, 1, size, reader->file);
    // feof() turns true only after a read has come up short, so the loader may look at this buffer
    // before it learns that the file has ended.
    if (got < size)
        std::memset(static_cast<char*>(output) + got, 0, size - got);
    return got;
}

// A stop and a read error both look like the end of the file to the loader, which ends its
// reading; load() looks at the token afterwards to tell a stop apart.
bool modelAtEnd(void* context)
{
    auto* reader = static_cast<FileReader*>(context);
    return reader->cancel.stop_requested() || std::feof(reader->file) || std::ferror(reader->file);
}

// Can run twice for one reader, once from whisper.cpp and once from load(). Clearing the pointer
// makes the second call do nothing instead of closing the file again.
void closeModel(void* context)
{
    auto* reader = static_cast<FileReader*>(context);
    if (reader->file)
        std::fclose(reader->file);
    reader->file = nullptr;
}

bool abortRequested(void* data)
{
    return static_cast<const std::stop_token*>(data)->stop_requested();
}

} // namespace

void routeWhisperLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The callback goes in before the back ends load, so that it is in place for what they
        // log. A second thread arriving meanwhile waits in call_once until both steps are done.
        whisper_log_set(whisperLogCallback, nullptr);
        compute::loadEngineBackends();
    });
}

int defaultWhisperThreadCount()
{
    // An engine thread count of 12 gives 8 here, and 0 gives 1.
    return std::clamp(compute::engineThreadCount(), 1, 8);
}

QString transcriptionLanguage(const std::optional<QString>& asked, bool multilingualModel)
{
    // An empty string counts as no language given.
    if (asked && !asked->isEmpty())
        return *asked;
    return multilingualModel ? QStringLiteral("auto") : QStringLiteral("en");
}

whisper_full_params whisperParams(const DecodingOptions& options, int threadCount)
{
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = std::max(1, threadCount);
    params.print_progress = options.verbose;
    params.print_realtime = false; // segments come back as values, never on the console
    params.print_timestamps = options.verbose;
    params.print_special = !options.skipSpecialTokens;
    params.translate = options.translate;
    // language and detect_language keep whisper.cpp's defaults unless given; the text stays
    // alive in options for the call.
    if (options.detectLanguage)
        params.detect_language = *options.detectLanguage;
    params.temperature = options.temperature;
    params.temperature_inc = options.temperatureIncrementOnFallback;
    params.no_timestamps = !options.timestamps;
    params.token_timestamps = options.wordTimestamps;
    params.max_initial_ts = options.maxInitialTimestampSeconds.value_or(0.0f); // 0: no limit
    params.offset_ms = 0;                                                      // the whole file
    params.duration_ms = 0;
    // A borrowed pointer: options must outlive the whisper_full() call made with these parameters.
    // An empty list goes in as null with a count of 0.
    params.prompt_tokens = options.promptTokens.empty() ? nullptr : options.promptTokens.data();
    params.prompt_n_tokens = int(options.promptTokens.size());
    params.suppress_blank = options.suppressBlank;
    params.suppress_nst = false;
    params.suppress_regex = nullptr;
    params.entropy_thold = options.compressionRatioThreshold;
    params.logprob_thold = options.logProbThreshold;
    params.no_speech_thold = options.noSpeechThreshold;
    params.vad = false;
    return params;
}

void WhisperModel::ContextFreer::operator()(whisper_context* context) const
{
    whisper_free(context);
}

WhisperModel::WhisperModel(whisper_context* context, QString variant, QString folder, int threadCount,
                           compute::ModelDevice device)
    : m_context(context), m_variant(std::move(variant)), m_folder(std::move(folder)),
      m_threadCount(threadCount), m_device(std::move(device))
{
}

WhisperModel::~WhisperModel()
{
    // Freed by hand because members are destroyed only after this body; otherwise the log line
    // would come before the memory is released.
    m_context.reset();
    logLine(u"WhisperModel", QStringLiteral("Model freed: ") + m_variant);
}

bool WhisperModel::isMultilingual() const
{
    return whisper_is_multilingual(m_context.get()) != 0;
}

Outcome<std::unique_ptr<WhisperModel>> WhisperModel::load(const QString& modelFile, const QString& variant,
                                                          std::stop_token cancel, int threadCount,
                                                          compute::DevicePreference preference)
{
    using Result = Outcome<std::unique_ptr<WhisperModel>>;
    routeWhisperLog();
    const QFileInfo info(modelFile);
    if (!info.isFile())
        return Result::failure(QStringLiteral("Whisper model file not found: ") + modelFile);
    if (info.size() == 0)
        return Result::failure(QStringLiteral("Whisper model file is empty: ") + modelFile);

    // whisper.cpp cannot split a model: the whole file goes on the GPU or none of it.
    compute::ModelDevice device =
        compute::chooseModelDevice(compute::ModelFootprint{std::uint64_t(info.size()), {}}, preference);
    // Tells a file that would not open from one whisper.cpp rejected, since initialise() returns
    // null for both.
    bool unreadable = false;
    // Each call opens the file anew, so a second attempt reads from the first byte. device is
    // captured by reference, so that attempt uses the device chosen by then.
    auto initialise = [&]() -> whisper_context* {
        FileReader reader{std::fopen(QFile::encodeName(modelFile).constData(), "rb"), cancel};
        unreadable = !reader.file;
        if (unreadable)
            return nullptr;
        // Has to come before the first read. The buffer of 1 MiB (1 << 20 bytes) spares a system
        // call for each small field the loader reads.
        std::setvbuf(reader.file, nullptr, _IOFBF, 1 << 20);
        whisper_model_loader loader{&reader, readModel, modelAtEnd, closeModel};
        whisper_context_params params = whisper_context_default_params();
        params.use_gpu = device.onGpu();
        params.gpu_device = compute::gpuOrdinal(device);
        whisper_context* context = whisper_init_with_params(&loader, params);
        closeModel(&reader);
        return context;
    };
    whisper_context* context = initialise();
    if (unreadable)
        return Result::failure(QStringLiteral("Cannot open Whisper model file: ") + modelFile);
    // A failure on the GPU need not mean a bad file, so the CPU gets a try; a damaged model fails
    // there again and is reported below. After a stop there is no second attempt.
    if (!context && device.onGpu() && !cancel.stop_requested()) {
        device = compute::cpuAfter(device, QStringLiteral("loading"));
        context = initialise();
    }
    // Checked before the null test, and even with a context in hand: a stop cuts the read short,
    // so the context may be incomplete, and the caller should hear of the cancellation rather than
    // of an unusable model.
    if (cancel.stop_requested()) {
        if (context)
            whisper_free(context);
        return Result::failure(QStringLiteral("Loading the Whisper model was cancelled"));
    }
    if (!context)
        return Result::failure(QStringLiteral("Not a usable Whisper model: ") + modelFile);
    compute::logModelDevice(u"WhisperModel", modelFile, device);
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<WhisperModel>(
        new WhisperModel(context, variant, info.absolutePath(), std::max(1, threadCount), std::move(device)));
}

Outcome<std::vector<SpeechTranscriptionResult>>
WhisperModel::transcribeFile(const QString& audioPath, const DecodingOptions& options, std::stop_token cancel)
{
    auto audio = decodeAudioFile(audioPath, cancel);
    if (!audio)
        return Outcome<std::vector<SpeechTranscriptionResult>>::failure(audio.error());
    return transcribeSamples(audio.value(), options, cancel);
}

Outcome<std::vector<SpeechTranscriptionResult>>
WhisperModel::transcribeSamples(const std::vector<float>& samples, const DecodingOptions& options,
                                std::stop_token cancel)
{
    using Result = Outcome<std::vector<SpeechTranscriptionResult>>;
    whisper_full_params params = whisperParams(options, m_threadCount);
    // Kept in a named variable because params holds only the pointer; a temporary would be gone
    // before whisper_full() reads it. The address of cancel below is valid for the call in the
    // same way.
    const QByteArray language = transcriptionLanguage(options.language, isMultilingual()).toUtf8();
    params.language = language.constData();
    params.abort_callback = abortRequested;
    params.abort_callback_user_data = &cancel;

    // whisper.cpp counts samples in an int: a longer run would wrap to a negative count.
    if (samples.size() > size_t(std::numeric_limits<int>::max()))
        return Result::failure(
            QStringLiteral("The audio is too long to transcribe (%1 samples)").arg(samples.size()));
    whisper_context* context = m_context.get();
    // The check above makes the cast to int exact; at 16 kHz the limit is about 37 hours of audio.
    const int rc = whisper_full(context, params, samples.data(), int(samples.size()));
    // Asked before rc, because an aborted run returns an error code too. A stop that arrives just
    // after the run has finished discards its result as well.
    if (cancel.stop_requested())
        return Result::failure(QStringLiteral("Transcription cancelled"));
    if (rc != 0)
        return Result::failure(QStringLiteral("Whisper could not transcribe the audio (error %1)").arg(rc));

    const float audioSeconds = float(samples.size()) / float(kWhisperSampleRateHz);
    SpeechTranscriptionResult result;
    const int segmentCount = whisper_full_n_segments(context);
    result.segments.reserve(size_t(segmentCount));
    for (int i = 0; i < segmentCount; ++i) {
        SpeechSegmentData segment;
        // whisper.cpp counts in hundredths of a second.
        const float start = float(whisper_full_get_segment_t0(context, i)) / 100.0f;
        const float end = float(whisper_full_get_segment_t1(context, i)) / 100.0f;
        // In 12 s of audio a segment from 1000 to 1500 becomes 10 s to 12 s. The start is clamped
        // first and is then the lower bound for the end, so a segment never ends before it starts.
        segment.startSeconds = std::clamp(start, 0.0f, audioSeconds);
        segment.endSeconds = std::clamp(end, segment.startSeconds, audioSeconds);
        segment.text = QString::fromUtf8(whisper_full_get_segment_text(context, i));
        const int tokenCount = whisper_full_n_tokens(context, i);
        // The mean of the tokens' log probabilities: -0.2 and -0.4 give -0.3. A segment without
        // tokens gets 0 instead of a division by zero.
        double sum = 0;
        for (int t = 0; t < tokenCount; ++t)
            sum += whisper_full_get_token_data(context, i, t).plog;
        segment.averageLogProbability = tokenCount > 0 ? float(sum / tokenCount) : 0.0f;
        result.segments.push_back(std::move(segment));
    }
    std::vector<SpeechTranscriptionResult> results;
    results.push_back(std::move(result));
    return results;
}

} // namespace corvinta::speech
