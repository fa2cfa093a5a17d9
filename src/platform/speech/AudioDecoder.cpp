#include "AudioDecoder.h"

#include "AudioFileReader.h"

#include <QFileInfo>
#include <algorithm>

namespace corvinta::speech {

namespace {
constexpr int64_t kBlockFrames = 16384;
} // namespace

Outcome<std::vector<float>> decodeAudioFile(const QString& path, std::stop_token cancel)
{
    using Result = Outcome<std::vector<float>>;
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.exists())
        return Result::failure(QStringLiteral("Audio file not found: ") + path);
    if (!info.isFile())
        return Result::failure(QStringLiteral("Not an audio file: ") + path);
    if (info.size() == 0)
        return Result::failure(QStringLiteral("Audio file is empty: ") + path);

    // Read at 16 kHz with the file's own channels, which are then averaged with equal weights:
    // a two-channel mix keeps its level and never clips.
    QString error;
    AudioFileReader::OpenError why = AudioFileReader::OpenError::None;
    const auto reader = AudioFileReader::open(path, kWhisperSampleRateHz, 0, &error, &why);
    if (!reader) {
        switch (why) {
        case AudioFileReader::OpenError::NoAudioStream:
            return Result::failure(QStringLiteral("No audio stream in ") + name);
        case AudioFileReader::OpenError::CannotDecode:
            return Result::failure(QStringLiteral("Cannot decode audio in ") + name + QStringLiteral(": ") +
                                   error);
        case AudioFileReader::OpenError::CannotOpen:
        case AudioFileReader::OpenError::UnusableRate:
        case AudioFileReader::OpenError::Playlist:
        case AudioFileReader::OpenError::None:
            break;
        }
        return Result::failure(QStringLiteral("Cannot read audio file ") + name + QStringLiteral(": ") +
                               error);
    }

    const int channels = reader->outputChannels();
    // Grows as the sound arrives: what a header declares is no measure (an imported file may
    // claim years), so it is trusted only for the first ten minutes.
    constexpr double kMaxReservedSeconds = 600;
    std::vector<float> samples;
    if (const double declared = reader->info().declaredDurationSeconds; declared > 0)
        samples.reserve(size_t(std::min(declared, kMaxReservedSeconds) * kWhisperSampleRateHz) + 4096);
    std::vector<float> block(size_t(kBlockFrames) * size_t(channels));
    for (;;) {
        if (cancel.stop_requested())
            return Result::failure(QStringLiteral("Decoding cancelled"));
        const int64_t frames = reader->read(block.data(), kBlockFrames);
        if (frames < 0)
            break;
        for (int64_t frame = 0; frame < frames; ++frame) {
            const float* first = block.data() + size_t(frame) * size_t(channels);
            float sum = 0;
            for (int channel = 0; channel < channels; ++channel)
                sum += first[channel];
            samples.push_back(sum / float(channels));
        }
        if (frames < kBlockFrames)
            break;
    }
    // A read error (a damaged file, or one cut short of the length its header declares) fails
    // the decode: a transcript of part of the audio must not pass for the whole.
    if (!reader->readError().isEmpty())
        return Result::failure(QStringLiteral("Cannot read audio file ") + name + QStringLiteral(": ") +
                               reader->readError());
    if (samples.empty())
        return Result::failure(QStringLiteral("No audio data in ") + name);
    return samples;
}

} // namespace corvinta::speech
