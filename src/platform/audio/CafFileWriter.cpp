/*
 * Writes 32-bit float PCM to a CAF file through the container writer alone, with no encoder.
 * create() writes the header, write() appends blocks and flushes each one to the file, and
 * finish() writes the trailer and closes. Once finish() has run, the null format context makes
 * later writes of samples fail.
 */
#include "CafFileWriter.h"

#include "FfmpegError.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace corvinta {

std::unique_ptr<CafFileWriter> CafFileWriter::create(const QString& path, int sampleRateHz, int channels,
                                                     QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return std::unique_ptr<CafFileWriter>();
    };
    if (sampleRateHz <= 0 || channels <= 0)
        return fail(QStringLiteral("Invalid audio format"));

    // Owned from here on, so a failure below frees what was made through the destructor.
    std::unique_ptr<CafFileWriter> writer(new CafFileWriter);
    writer->m_path = path;
    writer->m_sampleRateHz = sampleRateHz;
    writer->m_channels = channels;
    const QByteArray file = path.toUtf8();
    int rc = avformat_alloc_output_context2(&writer->m_format, nullptr, "caf", file.constData());
    if (rc < 0 || !writer->m_format)
        return fail(ffmpegErrorText(rc));
    AVStream* stream = avformat_new_stream(writer->m_format, nullptr);
    if (!stream)
        return fail(QStringLiteral("Could not add an audio stream"));
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_PCM_F32LE;
    par->format = AV_SAMPLE_FMT_FLT;
    par->sample_rate = sampleRateHz;
    av_channel_layout_default(&par->ch_layout, channels);
    par->bits_per_coded_sample = 32;
    // Stereo gives 8 bytes a frame; at 48000 Hz that is 3072000 bits a second.
    par->block_align = 4 * channels;
    par->bit_rate = int64_t(sampleRateHz) * channels * 32;
    stream->time_base = AVRational{1, sampleRateHz};

    rc = avio_open(&writer->m_format->pb, file.constData(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return fail(ffmpegErrorText(rc));
    rc = avformat_write_header(writer->m_format, nullptr);
    if (rc < 0)
        return fail(ffmpegErrorText(rc));
    // finish() writes a trailer only when this is set; FFmpeg requires a successful header before
    // a trailer.
    writer->m_headerWritten = true;
    avio_flush(writer->m_format->pb);
    writer->m_packet = av_packet_alloc();
    return writer;
}

CafFileWriter::~CafFileWriter()
{
    // Covers a writer dropped without finish(); a caller who needs the result must call finish()
    // first.
    finish();
    av_packet_free(&m_packet);
}

bool CafFileWriter::write(const float* interleaved, int64_t frames)
{
    if (!m_format || !m_headerWritten || frames <= 0)
        return frames == 0;
    av_packet_unref(m_packet);
    // The packet borrows the caller's samples and owns no buffer; the pointer is cleared after the
    // write so none is kept past this call.
    m_packet->data = reinterpret_cast<uint8_t*>(const_cast<float*>(interleaved));
    m_packet->size = int(frames * m_channels * int64_t(sizeof(float)));
    m_packet->stream_index = 0;
    m_packet->pts = m_packet->dts = m_framesWritten;
    m_packet->duration = frames;
    const AVRational rate{1, m_sampleRateHz};
    av_packet_rescale_ts(m_packet, rate, m_format->streams[0]->time_base);
    const int rc = av_write_frame(m_format, m_packet);
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (rc < 0)
        return false;
    avio_flush(m_format->pb);
    m_framesWritten += frames;
    return m_format->pb->error == 0;
}

bool CafFileWriter::finish()
{
    if (!m_format)
        return false;
    bool ok = true;
    if (m_headerWritten)
        ok = av_write_trailer(m_format) == 0;
    // The close comes before ok in the expression so that it runs even after a failed trailer.
    if (m_format->pb)
        ok = avio_closep(&m_format->pb) == 0 && ok;
    m_headerWritten = false;
    avformat_free_context(m_format);
    m_format = nullptr;
    return ok;
}

} // namespace corvinta
