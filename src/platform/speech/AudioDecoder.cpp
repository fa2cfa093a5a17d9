#include "AudioDecoder.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace corvinta::speech {

namespace {

struct FormatCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerFreer
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};

QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Converts decoded frames of any layout, rate and sample format into 16 kHz mono float. The
// channels are averaged with equal weights, so a two-channel mix keeps its level and never
// clips. Rebuilt whenever the decoder's output format changes mid-stream.
class MonoResampler
{
public:
    bool matches(const AVFrame* frame) const
    {
        return m_context && frame->format == m_format && frame->sample_rate == m_rateHz &&
               av_channel_layout_compare(&frame->ch_layout, &m_layout) == 0;
    }

    bool configure(const AVFrame* frame, QString* error)
    {
        m_context.reset();
        av_channel_layout_uninit(&m_layout);
        if (av_channel_layout_copy(&m_layout, &frame->ch_layout) < 0 || m_layout.nb_channels <= 0) {
            *error = QStringLiteral("unsupported channel layout");
            return false;
        }
        m_format = frame->format;
        m_rateHz = frame->sample_rate;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* context = nullptr;
        int rc = swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_FLT, kWhisperSampleRateHz, &m_layout,
                                     AVSampleFormat(m_format), m_rateHz, 0, nullptr);
        m_context.reset(context);
        if (rc < 0) {
            *error = ffmpegError(rc);
            return false;
        }
        const int channels = m_layout.nb_channels;
        std::vector<double> matrix(size_t(channels), 1.0 / channels);
        rc = swr_set_matrix(m_context.get(), matrix.data(), channels);
        if (rc >= 0)
            rc = swr_init(m_context.get());
        if (rc < 0) {
            *error = ffmpegError(rc);
            m_context.reset();
            return false;
        }
        return true;
    }

    // Appends the resampled samples of one frame, or of what is buffered when frame is null.
    int convert(const AVFrame* frame, std::vector<float>& out)
    {
        const int inCount = frame ? frame->nb_samples : 0;
        const int capacity = swr_get_out_samples(m_context.get(), inCount);
        if (capacity <= 0)
            return 0;
        const size_t used = out.size();
        out.resize(used + size_t(capacity));
        auto* target = reinterpret_cast<uint8_t*>(out.data() + used);
        const int written = swr_convert(m_context.get(), &target, capacity,
                                        frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                        inCount);
        out.resize(used + size_t(std::max(written, 0)));
        return written;
    }

    bool active() const { return m_context != nullptr; }

    ~MonoResampler() { av_channel_layout_uninit(&m_layout); }

private:
    std::unique_ptr<SwrContext, ResamplerFreer> m_context;
    AVChannelLayout m_layout{};
    int m_format = -1;
    int m_rateHz = 0;
};

} // namespace

Outcome<std::vector<float>> decodeAudioFile(const QString& path, std::stop_token cancel)
{
    using Result = Outcome<std::vector<float>>;
    const QString name = QFileInfo(path).fileName();
    const QFileInfo info(path);
    if (!info.exists())
        return Result::failure(QStringLiteral("Audio file not found: ") + path);
    if (!info.isFile())
        return Result::failure(QStringLiteral("Not an audio file: ") + path);
    if (info.size() == 0)
        return Result::failure(QStringLiteral("Audio file is empty: ") + path);

    AVFormatContext* rawFormat = nullptr;
    const QByteArray localPath = path.toLocal8Bit();
    int rc = avformat_open_input(&rawFormat, localPath.constData(), nullptr, nullptr);
    if (rc < 0)
        return Result::failure(QStringLiteral("Cannot read audio file ") + name + QStringLiteral(": ") +
                               ffmpegError(rc));
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    rc = avformat_find_stream_info(format.get(), nullptr);
    if (rc < 0)
        return Result::failure(QStringLiteral("Cannot read audio file ") + name + QStringLiteral(": ") +
                               ffmpegError(rc));

    const AVCodec* codec = nullptr;
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        return Result::failure(QStringLiteral("No audio stream in ") + name);
    AVStream* stream = format->streams[streamIndex];
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != streamIndex)
            format->streams[i]->discard = AVDISCARD_ALL;
    }

    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return Result::failure(QStringLiteral("Out of memory decoding ") + name);
    rc = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (rc >= 0)
        rc = avcodec_open2(decoder.get(), codec, nullptr);
    if (rc < 0)
        return Result::failure(QStringLiteral("Cannot decode audio in ") + name + QStringLiteral(": ") +
                               ffmpegError(rc));

    std::vector<float> samples;
    if (format->duration > 0)
        samples.reserve(size_t(double(format->duration) / AV_TIME_BASE * kWhisperSampleRateHz) + 4096);

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    MonoResampler resampler;
    QString error;
    bool sawPacket = false;

    auto drainFrames = [&]() -> bool {
        for (;;) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return true; // a damaged frame: skip it
            if (!resampler.matches(frame.get())) {
                if (resampler.active())
                    resampler.convert(nullptr, samples);
                if (!resampler.configure(frame.get(), &error))
                    return false;
            }
            resampler.convert(frame.get(), samples);
            av_frame_unref(frame.get());
        }
    };

    for (;;) {
        if (cancel.stop_requested())
            return Result::failure(QStringLiteral("Decoding cancelled"));
        rc = av_read_frame(format.get(), packet.get());
        if (rc < 0)
            break; // end of file, or a truncated tail: keep what was read
        if (packet->stream_index == streamIndex) {
            sawPacket = true;
            // A packet the decoder rejects is skipped, as damaged data inside a file should be.
            avcodec_send_packet(decoder.get(), packet.get());
            if (!drainFrames()) {
                av_packet_unref(packet.get());
                return Result::failure(QStringLiteral("Cannot resample audio in ") + name +
                                       QStringLiteral(": ") + error);
            }
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    if (!drainFrames())
        return Result::failure(QStringLiteral("Cannot resample audio in ") + name + QStringLiteral(": ") +
                               error);
    if (resampler.active())
        resampler.convert(nullptr, samples);
    if (!sawPacket && samples.empty())
        return Result::failure(QStringLiteral("No audio data in ") + name);
    return samples;
}

} // namespace corvinta::speech
