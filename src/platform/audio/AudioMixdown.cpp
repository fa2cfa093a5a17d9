/*
 * Opens each track through a reader that delivers interleaved floats at the output rate and
 * channel count, then adds them block by block into planar frames for the AAC encoder. One frame
 * position drives the mix: a source joins when the position reaches its start frame, and the loop
 * ends when no source has samples left or still to come. The output must be opened before frames
 * are taken from it and finished after the last one. Errors travel as strings, where empty means
 * success.
 */
#include "AudioMixdown.h"

#include "AudioFileReader.h"
#include "FfmpegError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace corvinta {

namespace {

struct Source
{
    std::unique_ptr<AudioFileReader> reader;
    int64_t startFrame = 0;
    // Set when a read comes back short without an error; a finished source is not read again.
    bool done = false;
    int64_t framesRead = 0;
    int resultIndex = 0; // its entry in MixdownResult::tracks
    QString name;
};

// The encoder and muxer of the output file; the destructor frees whatever was made.
class M4aOutput
{
public:
    ~M4aOutput()
    {
        // The file handle is closed first because freeing the format context does not close it.
        // After a successful finish() the handle is already null and is skipped.
        if (m_format && m_format->pb)
            avio_closep(&m_format->pb);
        avformat_free_context(m_format);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
    }

    QString open(const QString& path, const MixdownOptions& o)
    {
        const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
        if (!encoder)
            return QStringLiteral("No AAC encoder available");
        const QByteArray file = path.toUtf8();
        int rc = avformat_alloc_output_context2(&m_format, nullptr, "ipod", file.constData());
        if (rc < 0 || !m_format)
            return ffmpegErrorText(rc);
        m_codec = avcodec_alloc_context3(encoder);
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->sample_rate = o.sampleRateHz;
        av_channel_layout_default(&m_codec->ch_layout, o.channels);
        m_codec->bit_rate = o.bitRate;
        m_codec->time_base = AVRational{1, o.sampleRateHz};
        // MP4-family files keep the codec setup in the header rather than in each packet; the flag
        // has to be set before the encoder is opened.
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        rc = avcodec_open2(m_codec, encoder, nullptr);
        if (rc < 0)
            return ffmpegErrorText(rc);
        m_stream = avformat_new_stream(m_format, nullptr);
        if (!m_stream)
            return QStringLiteral("Could not add an audio stream");
        // Copied only after the encoder is open, when its setup data exists and can go into the
        // file header.
        avcodec_parameters_from_context(m_stream->codecpar, m_codec);
        m_stream->time_base = m_codec->time_base;
        rc = avio_open(&m_format->pb, file.constData(), AVIO_FLAG_WRITE);
        if (rc < 0)
            return ffmpegErrorText(rc);
        rc = avformat_write_header(m_format, nullptr);
        if (rc < 0)
            return ffmpegErrorText(rc);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        return {};
    }

    // Valid only after a successful open(). An encoder that reports 0 takes blocks of varying
    // size, so 1024 is used.
    int frameSize() const { return m_codec->frame_size > 0 ? m_codec->frame_size : 1024; }

    // A writable frame of `samples` frames, silent, planar float.
    AVFrame* nextFrame(int samples)
    {
        av_frame_unref(m_frame);
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = m_codec->sample_rate;
        av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout);
        m_frame->nb_samples = samples;
        if (av_frame_get_buffer(m_frame, 0) < 0)
            return nullptr;
        // The new buffer is uninitialised and the mixer adds into it, so each plane must start at
        // zero.
        for (int c = 0; c < m_codec->ch_layout.nb_channels; ++c)
            std::fill_n(reinterpret_cast<float*>(m_frame->extended_data[c]), samples, 0.0f);
        // Timestamps count samples, matching the 1/rate time base: with blocks of 1024 they run 0,
        // 1024, 2048.
        m_frame->pts = m_nextPts;
        m_nextPts += samples;
        return m_frame;
    }

    // Sends one frame, or null to drain the encoder, then writes out the packets that are ready.
    // One frame may yield no packet or several.
    QString encode(AVFrame* frame)
    {
        int rc = avcodec_send_frame(m_codec, frame);
        if (rc < 0)
            return ffmpegErrorText(rc);
        for (;;) {
            rc = avcodec_receive_packet(m_codec, m_packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return {};
            if (rc < 0)
                return ffmpegErrorText(rc);
            // Writing the header may have changed the stream's time base, so packet times are
            // converted from the encoder's.
            av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            rc = av_interleaved_write_frame(m_format, m_packet);
            if (rc < 0)
                return ffmpegErrorText(rc);
        }
    }

    QString finish()
    {
        // The encoder holds back some audio; it must be drained before the trailer completes the
        // file.
        if (QString error = encode(nullptr); !error.isEmpty())
            return error;
        int rc = av_write_trailer(m_format);
        if (rc < 0)
            return ffmpegErrorText(rc);
        rc = avio_closep(&m_format->pb);
        if (rc < 0)
            return ffmpegErrorText(rc);
        return {};
    }

private:
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_nextPts = 0;
};

QString mixInto(M4aOutput& out, std::vector<Source>& sources, int channels, const std::atomic<bool>* cancel)
{
    const int block = out.frameSize();
    std::vector<float> scratch(size_t(block) * size_t(channels));
    int64_t position = 0;
    for (;;) {
        if (cancel && cancel->load())
            return QStringLiteral("cancelled");
        bool anyActive = false;
        for (const Source& s : sources)
            anyActive = anyActive || !s.done;
        if (!anyActive)
            return {};
        AVFrame* frame = out.nextFrame(block);
        if (!frame)
            return QStringLiteral("Out of memory");
        int used = 0;
        for (Source& s : sources) {
            if (s.done)
                continue;
            // A track starting inside this block lands at an offset. At 48000 Hz a start of 0.42 s
            // is frame 20160; in the 1024-frame block at 19456 that gives offset 704 and 320
            // frames to read.
            const int64_t from = std::max(position, s.startFrame);
            const int64_t to = position + block;
            if (from >= to) {
                used = block; // starts later: this block is silence for it
                continue;
            }
            const int64_t want = to - from;
            const int64_t got = s.reader->read(scratch.data(), want);
            if (got < 0)
                return s.name + QStringLiteral(": ") + s.reader->readError();
            s.framesRead += got;
            // A short read means either the end of the track or a failure; only the reader's error
            // text tells them apart.
            if (got < want && !s.reader->readError().isEmpty())
                return s.name + QStringLiteral(": ") + s.reader->readError();
            const int offset = int(from - position);
            for (int c = 0; c < channels; ++c) {
                float* plane = reinterpret_cast<float*>(frame->extended_data[c]) + offset;
                const float* in = scratch.data() + c;
                for (int64_t i = 0; i < got; ++i)
                    plane[i] += in[i * channels];
            }
            if (got < want) {
                s.done = true;
                used = std::max(used, offset + int(got));
            } else {
                used = block;
            }
        }
        // Reached when the last track ended exactly on a block edge: 2048 frames fill two blocks
        // of 1024, and the third read returns 0.
        if (used == 0)
            return {};
        frame->nb_samples = used;
        for (int c = 0; c < channels; ++c) {
            float* plane = reinterpret_cast<float*>(frame->extended_data[c]);
            // Clipping waits until all tracks are added: 0.8 + 0.5 - 0.4 stays at 0.9, where
            // clipping after each addition would give 0.6.
            for (int i = 0; i < used; ++i)
                plane[i] = std::clamp(plane[i], -1.0f, 1.0f);
        }
        if (QString error = out.encode(frame); !error.isEmpty())
            return error;
        position += used;
        // A partly filled block means no source filled it and none is waiting to start, so this
        // was the last one.
        if (used < block)
            return {};
    }
}

} // namespace

MixdownResult mixdownToM4a(const QList<MixdownTrack>& tracks, const QString& outputPath,
                           const MixdownOptions& options)
{
    MixdownResult result;
    result.tracks.resize(tracks.size());
    std::vector<Source> sources;
    for (int index = 0; index < tracks.size(); ++index) {
        const MixdownTrack& track = tracks[index];
        QString error;
        AudioFileReader::OpenError why = AudioFileReader::OpenError::None;
        auto reader = AudioFileReader::open(track.path, options.sampleRateHz, options.channels, &error, &why);
        if (!reader) {
            // Such a track gets no source, so source positions can differ from track positions;
            // resultIndex keeps the link.
            if (why == AudioFileReader::OpenError::NoAudioStream) {
                result.tracks[index].usedUp = true;
                continue;
            }
            result.outcome = MixdownResult::Outcome::PreparationFailed;
            result.error = QFileInfo(track.path).fileName() + QStringLiteral(": ") + error;
            return result;
        }
        Source s;
        s.reader = std::move(reader);
        s.resultIndex = index;
        s.name = QFileInfo(track.path).fileName();
        // A negative start is treated as 0; nothing is trimmed from the track.
        s.startFrame = std::llround(std::max(0.0, track.startSeconds) * options.sampleRateHz);
        sources.push_back(std::move(s));
    }
    result.tracksMixed = int(sources.size());
    if (sources.empty()) {
        result.outcome = MixdownResult::Outcome::PreparationFailed;
        result.error = QStringLiteral("No audio track to mix");
        return result;
    }

    QString error;
    {
        // The inner scope ends before the cleanup below, so the file is closed by the time it is
        // removed.
        M4aOutput out;
        error = out.open(outputPath, options);
        if (error.isEmpty())
            error = mixInto(out, sources, options.channels, options.cancel);
        // Usage is recorded even after a failed mix, which leaves unfinished tracks marked as not
        // used up.
        for (const Source& s : sources) {
            result.tracks[s.resultIndex].secondsConsumed = double(s.framesRead) / options.sampleRateHz;
            result.tracks[s.resultIndex].usedUp = s.done && s.reader->readError().isEmpty();
        }
        if (error.isEmpty())
            error = out.finish();
    }
    if (!error.isEmpty()) {
        QFile::remove(outputPath);
        result.outcome = MixdownResult::Outcome::ExportFailed;
        result.error = error;
    }
    return result;
}

} // namespace corvinta
