/*
 * Turns a local audio file into interleaved float samples at a chosen rate and channel count, by
 * way of FFmpeg's demuxer, decoder and resampler. open() builds that chain. After it read() pulls:
 * when m_pending holds no whole frame it calls decodeMore(), which feeds packets to the decoder
 * and passes frames through convert() into that buffer. The flags m_inputEnded, m_drained and
 * m_failed record how far the stream has run and are not reset, so a reader goes through its file
 * once, forwards. decodeAudioFile() and countRemainingSeconds() are loops over read().
 */
#include "AudioFileReader.h"

#include "FfmpegError.h"

#include <QStringList>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace corvinta {

namespace {
// AAC and other codecs pad their last frame; a declared length is met within this.
constexpr double kDeclaredLengthToleranceSeconds = 0.1;
} // namespace

std::unique_ptr<AudioFileReader> AudioFileReader::open(const QString& path, int outputRateHz,
                                                       int outputChannels, QString* error, OpenError* why)
{
    // FFmpeg's own chatter (duration estimates, encoder statistics) stays out of our log.
    static std::once_flag quiet;
    // The level is global to FFmpeg in the process, so one call covers every reader.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    // Both out-pointers may be null. Returning from open() after a failure destroys r, whose
    // destructor frees whatever had been built by then.
    auto fail = [&](OpenError kind, const QString& reason) {
        if (error)
            *error = reason;
        if (why)
            *why = kind;
        return std::unique_ptr<AudioFileReader>();
    };
    std::unique_ptr<AudioFileReader> r(new AudioFileReader);
    const QByteArray file = path.toUtf8();
    // Local files only, for the file and for whatever a demuxer would open from it.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int rc = avformat_open_input(&r->m_format, file.constData(), nullptr, &options);
    // avformat_open_input() leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&options);
    if (rc < 0)
        return fail(OpenError::CannotOpen, ffmpegErrorText(rc));
    // Playlists and manifests are lists of other files or addresses, not a recording.
    static const QStringList listFormats{QStringLiteral("hls"),  QStringLiteral("concat"),
                                         QStringLiteral("dash"), QStringLiteral("imf"),
                                         QStringLiteral("sdp"),  QStringLiteral("webm_dash_manifest")};
    if (listFormats.contains(QString::fromUtf8(r->m_format->iformat->name)))
        return fail(OpenError::Playlist, QStringLiteral("The file is a playlist, not a recording"));
    // Reads ahead to learn what the header leaves out. FFmpeg keeps the packets it read, so
    // decoding still begins at the start.
    rc = avformat_find_stream_info(r->m_format, nullptr);
    if (rc < 0)
        return fail(OpenError::CannotOpen, ffmpegErrorText(rc));
    const AVCodec* decoder = nullptr;
    // The two -1 values state no preference, so FFmpeg picks the stream it rates best. A negative
    // result is an error code, not an index.
    r->m_streamIndex = av_find_best_stream(r->m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    // Tested before the general negative case, or audio without a decoder would be reported as no
    // audio at all.
    if (r->m_streamIndex == AVERROR_DECODER_NOT_FOUND || (r->m_streamIndex >= 0 && !decoder))
        return fail(OpenError::CannotDecode, QStringLiteral("No decoder for the file's audio stream"));
    if (r->m_streamIndex < 0)
        return fail(OpenError::NoAudioStream, QStringLiteral("The file holds no audio stream"));
    AVStream* stream = r->m_format->streams[r->m_streamIndex];
    r->m_codec = avcodec_alloc_context3(decoder);
    if (!r->m_codec || avcodec_parameters_to_context(r->m_codec, stream->codecpar) < 0)
        return fail(OpenError::CannotDecode, QStringLiteral("The audio stream cannot be decoded"));
    rc = avcodec_open2(r->m_codec, decoder, nullptr);
    if (rc < 0)
        return fail(OpenError::CannotDecode, ffmpegErrorText(rc));

    // Filled after avcodec_open2(), because a decoder may settle its sample format only when it is
    // opened.
    Info& info = r->m_info;
    info.containerName = QString::fromUtf8(r->m_format->iformat->name);
    info.codecName = QString::fromUtf8(decoder->name);
    const char* fmt = av_get_sample_fmt_name(r->m_codec->sample_fmt);
    info.sampleFormatName = fmt ? QString::fromUtf8(fmt) : QString();
    info.sampleRateHz = r->m_codec->sample_rate;
    info.channels = r->m_codec->ch_layout.nb_channels;
    // The stream counts in its own time base: 480000 ticks of 1/48000 s are 10 s. The container's
    // fallback counts in AV_TIME_BASE units, so 10000000 is 10 s as well.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        info.declaredDurationSeconds = double(stream->duration) * av_q2d(stream->time_base);
    else if (r->m_format->duration > 0)
        info.declaredDurationSeconds = double(r->m_format->duration) / AV_TIME_BASE;
    // A PCM file's header counts its frames (a CAF data chunk's size): the length to expect.
    if (av_get_bits_per_sample(stream->codecpar->codec_id) > 0 && stream->nb_frames > 0 &&
        r->m_codec->sample_rate > 0)
        r->m_declaredSeconds = double(stream->nb_frames) / r->m_codec->sample_rate;
    // A missing rate or channel count is a decoding failure, kept apart from the rate that is
    // present but out of bounds.
    if (info.sampleRateHz <= 0 || info.channels <= 0)
        return fail(OpenError::CannotDecode, QStringLiteral("The audio stream has no sample format"));
    // Both bounds are themselves accepted: 4000 Hz and 768000 Hz pass, 3999 Hz does not.
    if (info.sampleRateHz < kMinSampleRateHz || info.sampleRateHz > kMaxSampleRateHz)
        return fail(OpenError::UnusableRate,
                    QStringLiteral("The audio's sample rate of %1 Hz is not one a recording has")
                        .arg(info.sampleRateHz));

    r->m_outRate = outputRateHz > 0 ? outputRateHz : info.sampleRateHz;
    r->m_outChannels = outputChannels > 0 ? outputChannels : info.channels;
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, r->m_outChannels);
    AVChannelLayout inLayout{};
    // Some streams give a channel count but no speaker order. The converter needs a real layout,
    // so the default for that count stands in, stereo for 2.
    if (r->m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, info.channels);
    else
        av_channel_layout_copy(&inLayout, &r->m_codec->ch_layout);
    // The output is packed float, not planar, so that read() can copy whole frames with one
    // memcpy.
    rc = swr_alloc_set_opts2(&r->m_swr, &outLayout, AV_SAMPLE_FMT_FLT, r->m_outRate, &inLayout,
                             r->m_codec->sample_fmt, info.sampleRateHz, 0, nullptr);
    // The converter holds its own copies of the layouts, so these are released whatever rc says.
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    // A mono recording goes to every output channel at its own level (not 3 dB down).
    if (rc >= 0 && info.channels == 1 && r->m_outChannels > 1) {
        // One row per output channel and one column for the single input: for stereo the matrix is
        // 1.0, 1.0, and a sample of 0.5 arrives as 0.5 on both sides. It has to be set before
        // swr_init().
        const std::vector<double> ones(size_t(r->m_outChannels), 1.0);
        rc = swr_set_matrix(r->m_swr, ones.data(), 1);
    }
    if (rc < 0 || swr_init(r->m_swr) < 0)
        return fail(OpenError::CannotDecode, QStringLiteral("The audio cannot be converted"));
    r->m_packet = av_packet_alloc();
    r->m_frame = av_frame_alloc();
    if (why)
        *why = OpenError::None;
    return r;
}

// Each of these calls accepts a pointer that is still null, which is what a reader given up
// halfway through open() holds.
AudioFileReader::~AudioFileReader()
{
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    swr_free(&m_swr);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

// Appends the frame's converted samples to m_pending; a null frame flushes what the resampler has
// kept back. True means only that no error occurred: the call may have added nothing, so callers
// look at the buffer.
bool AudioFileReader::convert(const AVFrame* frame)
{
    const int inSamples = frame ? frame->nb_samples : 0;
    // An upper bound that includes samples the resampler still holds, not the exact number to
    // come.
    const int capacity = swr_get_out_samples(m_swr, inSamples);
    if (capacity <= 0)
        return true;
    // Compact what was read before growing the buffer.
    if (m_pendingOffset > 0) {
        // With 1000 floats buffered and 600 already read, the last 400 move to the front and the
        // offset returns to 0.
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(m_pendingOffset));
        m_pendingOffset = 0;
    }
    const size_t before = m_pending.size();
    m_pending.resize(before + size_t(capacity) * size_t(m_outChannels));
    // Taken after the resize, which may move the buffer. Packed output has one plane, hence one
    // pointer.
    uint8_t* out = reinterpret_cast<uint8_t*>(m_pending.data() + before);
    const int produced =
        swr_convert(m_swr, &out, capacity,
                    frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
    if (produced < 0) {
        m_pending.resize(before);
        return false;
    }
    // Cuts the buffer from the bound down to what was written, or read() would hand out the zeros
    // behind it.
    m_pending.resize(before + size_t(produced) * size_t(m_outChannels));
    return true;
}

// Takes one step: a frame is asked for first, and packets are fed in only when the decoder gives
// none. It returns true after a frame or the final flush, even if no samples came out. False means
// the end or an error, and m_failed tells which.
bool AudioFileReader::decodeMore()
{
    while (!m_drained && !m_failed) {
        int rc = avcodec_receive_frame(m_codec, m_frame);
        if (rc == 0) {
            const bool ok = convert(m_frame);
            av_frame_unref(m_frame);
            if (!ok) {
                m_failed = true;
                m_readError = QStringLiteral("The audio could not be converted");
                return false;
            }
            return true;
        }
        // m_drained is set before the flush, so the flush happens once. The true result lets
        // read() collect the last samples before the next call returns false.
        if (rc == AVERROR_EOF) {
            // Decoder empty: flush what the converter still holds.
            m_drained = true;
            if (!convert(nullptr)) {
                m_failed = true;
                m_readError = QStringLiteral("The audio could not be converted");
            }
            return !m_failed;
        }
        // A damaged packet is left out, as one the decoder refused at once: the last packet of
        // a killed writer's file can end inside a frame, and holds nothing whole.
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
            m_failed = true;
            m_readError = ffmpegErrorText(rc);
            return false;
        }
        // No packets are left, so the decoder is told again to drain and the loop goes on until it
        // reports its end.
        if (m_inputEnded) {
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        rc = av_read_frame(m_format, m_packet);
        if (rc == AVERROR_EOF) {
            // The end of the file (for a killed writer's file, its last whole packet): decode
            // what the decoder still holds.
            m_inputEnded = true;
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        if (rc < 0) {
            m_failed = true;
            m_readError = ffmpegErrorText(rc);
            return false;
        }
        // Packets of other streams, such as video or cover art, are dropped here.
        if (m_packet->stream_index == m_streamIndex) {
            rc = avcodec_send_packet(m_codec, m_packet);
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                av_packet_unref(m_packet);
                m_failed = true;
                m_readError = ffmpegErrorText(rc);
                return false;
            }
        }
        // av_read_frame() hands over a reference with each packet; it is released before m_packet
        // is filled again.
        av_packet_unref(m_packet);
    }
    return false;
}

// Copies out of m_pending and decodes more whenever that runs dry. Counts are in frames, while
// m_pendingOffset is in floats. An error met after some frames does not discard them: this call
// returns them and the next one returns -1.
int64_t AudioFileReader::read(float* out, int64_t frames)
{
    int64_t done = 0;
    const size_t channels = size_t(m_outChannels);
    // 24 hours at 48000 Hz are 4147200000 frames, more than 32 signed bits hold.
    const int64_t longest = int64_t(m_longestSeconds * m_outRate);
    while (done < frames) {
        if (m_framesOut + done >= longest) {
            // Sound past the longest length fails the read; none of it is handed out.
            if (!m_failed) {
                // (A decode step may end with no new samples, and one more may follow.)
                bool more = m_pending.size() - m_pendingOffset >= channels;
                // A file that ends exactly at the limit is fine, so decoding goes on until one
                // whole frame beyond it turns up or the file ends.
                while (!more && decodeMore())
                    more = m_pending.size() - m_pendingOffset >= channels;
                if (more) {
                    m_failed = true;
                    m_readError = longerThanText(m_longestSeconds);
                }
            }
            if (done == 0)
                return m_failed ? -1 : 0;
            break;
        }
        const size_t available = (m_pending.size() - m_pendingOffset) / channels;
        if (available == 0) {
            if (!decodeMore()) {
                if (!m_failed && m_drained) {
                    // A file that ends before the length its header declares was cut short.
                    const double declared = m_declaredSeconds;
                    // Output frames over output rate give seconds, comparable with the header
                    // whatever the resampling. With 10 s declared, 9.95 s passes and 9.5 s fails.
                    const double read = double(m_framesOut + done) / m_outRate;
                    if (declared > 0 && read < declared - kDeclaredLengthToleranceSeconds) {
                        m_failed = true;
                        m_readError = QStringLiteral("The file ends at %1 s, before its declared %2 s")
                                          .arg(read, 0, 'f', 2)
                                          .arg(declared, 0, 'f', 2);
                    }
                }
                if (m_failed && done == 0)
                    return -1;
                break;
            }
            continue;
        }
        // The smallest of three limits: with 1000 frames buffered, 192 still wanted and the
        // longest length far off, 192 are copied.
        const size_t take =
            std::min<size_t>({available, size_t(frames - done), size_t(longest - (m_framesOut + done))});
        std::memcpy(out + size_t(done) * channels, m_pending.data() + m_pendingOffset,
                    take * channels * sizeof(float));
        m_pendingOffset += take * channels;
        done += int64_t(take);
    }
    if (m_pendingOffset == m_pending.size()) {
        m_pending.clear();
        m_pendingOffset = 0;
    }
    m_framesOut += done;
    return done;
}

// All or nothing: an error after part of the file discards the samples gathered so far.
std::optional<DecodedAudio> decodeAudioFile(const QString& path, int outputRateHz, int outputChannels,
                                            QString* error)
{
    auto reader = AudioFileReader::open(path, outputRateHz, outputChannels, error);
    if (!reader)
        return std::nullopt;
    DecodedAudio audio;
    audio.info = reader->info();
    audio.sampleRateHz = reader->outputRateHz();
    audio.channels = reader->outputChannels();
    constexpr int64_t kBlock = 8192;
    std::vector<float> block(size_t(kBlock) * size_t(audio.channels));
    for (;;) {
        const int64_t n = reader->read(block.data(), kBlock);
        if (n < 0) {
            if (error)
                *error = QStringLiteral("Decoding failed: ") + reader->readError();
            return std::nullopt;
        }
        audio.samples.insert(audio.samples.end(), block.begin(),
                             block.begin() + std::ptrdiff_t(n * audio.channels));
        // A short block means the end or an error, which are told apart below.
        if (n < kBlock)
            break;
    }
    // A read that fails partway returns its frames instead of -1, so that error shows only in
    // readError().
    if (!reader->readError().isEmpty()) {
        if (error)
            *error = QStringLiteral("Decoding failed: ") + reader->readError();
        return std::nullopt;
    }
    return audio;
}

// Whole hours are given as hours, anything else in seconds: 86400 gives "24 hours", 5400 gives
// "5400 s".
QString AudioFileReader::longerThanText(double seconds)
{
    if (seconds >= 3600 && std::fmod(seconds, 3600) == 0)
        return QStringLiteral("The audio is longer than %1 hours").arg(seconds / 3600);
    return QStringLiteral("The audio is longer than %1 s").arg(seconds);
}

// Counts from the current position and uses the sound up, so nothing is left to read afterwards.
// An error ends the count too, with the frames before it included.
double AudioFileReader::countRemainingSeconds()
{
    if (outputRateHz() <= 0 || outputChannels() <= 0)
        return 0.0;
    constexpr int64_t kChunkFrames = 1 << 16;
    std::vector<float> buffer(size_t(kChunkFrames) * size_t(outputChannels()));
    int64_t frames = 0;
    for (;;) {
        const int64_t got = read(buffer.data(), kChunkFrames);
        if (got <= 0)
            break;
        frames += got;
    }
    return double(frames) / outputRateHz();
}

} // namespace corvinta
