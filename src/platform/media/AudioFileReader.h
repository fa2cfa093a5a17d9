#pragma once
// Decodes an audio file (any format FFmpeg reads: CAF, M4A, WAV, …) into interleaved 32-bit
// float samples, converted to the rate and channel count asked for.
//
//   QString error;
//   auto reader = AudioFileReader::open(path, 48000, 2, &error);
//   std::vector<float> block(1024 * 2);
//   while (int64_t n = reader->read(block.data(), 1024)) …
//
// Not thread-safe: one reader, one thread.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

namespace corvinta {

class AudioFileReader
{
public:
    // What the file holds (its first audio stream), as the container and codec declare it.
    struct Info
    {
        QString containerName;    // "caf", "mov,mp4,m4a,3gp,3g2,mj2", …
        QString codecName;        // "pcm_f32le", "aac", …
        QString sampleFormatName; // "flt", "fltp", "s16", …
        int sampleRateHz = 0;
        int channels = 0;
        double declaredDurationSeconds = 0; // 0 when the container does not say
    };

    enum class OpenError { None, CannotOpen, NoAudioStream, CannotDecode, UnusableRate, Playlist };

    // What a file may hold to be read: the sample rates a recording can have, and its length.
    // Beyond them an imported file decodes to more samples than the machine's memory holds (a
    // WAV header that declares 1 Hz turns 80 KB into 11 hours at 16 kHz).
    static constexpr int kMinSampleRateHz = 4000;
    static constexpr int kMaxSampleRateHz = 768000;
    static constexpr double kMaxSeconds = 24.0 * 3600.0;

    // outputRateHz / outputChannels 0: keep the file's own. None when the file cannot be read;
    // *why says whether it opened at all, holds no audio stream, is a playlist, or has a rate
    // outside the bounds above. Only a local file is read: FFmpeg opens no address and no
    // playlist (HLS, concat and the like, which name further files or addresses), so nothing is
    // fetched from anywhere.
    static std::unique_ptr<AudioFileReader> open(const QString& path, int outputRateHz = 0,
                                                 int outputChannels = 0, QString* error = nullptr,
                                                 OpenError* why = nullptr);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const Info& info() const { return m_info; }
    int outputRateHz() const { return m_outRate; }
    int outputChannels() const { return m_outChannels; }

    // Reads up to `frames` frames into `out` (frames × outputChannels floats). Returns the
    // frames read: fewer than asked only at the end of the file or before an error; -1 once
    // nothing more can be read because of an error (a read or decoding error, a file that ends
    // before the length its header declares, or sound past the longest length). A file whose
    // header declares no length (a working file of a killed recording) ends at its last whole
    // packet without an error.
    int64_t read(float* out, int64_t frames);
    // Decodes the rest of the file and returns how many seconds of sound it held (at most the
    // longest length; readError() then says the file is longer).
    double countRemainingSeconds();
    // The most sound read() hands out: kMaxSeconds unless set shorter.
    void setLongestSeconds(double seconds) { m_longestSeconds = seconds; }
    // "The audio is longer than 24 hours"
    static QString longerThanText(double seconds);
    // Why reading stopped early; empty while reading works or after a clean end of file.
    QString readError() const { return m_readError; }

private:
    AudioFileReader() = default;
    bool decodeMore(); // appends converted samples to m_pending; false at the end or on error
    bool convert(const AVFrame* frame);

    Info m_info;
    int m_outRate = 0;
    int m_outChannels = 0;
    int m_streamIndex = -1;
    bool m_inputEnded = false;
    bool m_drained = false;
    bool m_failed = false;
    QString m_readError;
    int64_t m_framesOut = 0;      // frames handed out by read()
    double m_declaredSeconds = 0; // the length a PCM file's header gives; 0 when it gives none
    double m_longestSeconds = kMaxSeconds;
    std::vector<float> m_pending; // converted samples not yet read
    size_t m_pendingOffset = 0;   // in floats
    // Owned FFmpeg objects, freed in reverse order by the destructor.
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_swr = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
};

// A whole file decoded at once (checks and tests; a meeting's recording is read in blocks).
struct DecodedAudio
{
    AudioFileReader::Info info;
    int sampleRateHz = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
    int64_t frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
    double seconds() const { return sampleRateHz ? double(frames()) / sampleRateHz : 0; }
};
std::optional<DecodedAudio> decodeAudioFile(const QString& path, int outputRateHz = 0, int outputChannels = 0,
                                            QString* error = nullptr);

} // namespace corvinta
