#pragma once
// Writes interleaved 32-bit float samples into a CAF file (linear PCM, little-endian float)
// through FFmpeg's CAF muxer.
//
//   QString error;
//   auto writer = CafFileWriter::create(path, 48000, 2, &error);
//   writer->write(samples, frames); … writer->finish();
//
// Every write() hands its bytes to the operating system before it returns, and the header
// gives the data chunk an open (-1) size until finish() writes the real one, so a file whose
// process was killed still decodes up to its last write.
// Not thread-safe: one thread writes (the capture's serial queue).
#include <QString>
#include <cstdint>
#include <memory>

struct AVFormatContext;
struct AVPacket;

namespace corvinta {

class CafFileWriter
{
public:
    // None, with the reason in *error, when the file cannot be created.
    static std::unique_ptr<CafFileWriter> create(const QString& path, int sampleRateHz, int channels,
                                                 QString* error = nullptr);
    ~CafFileWriter(); // finishes the file when finish() was not called
    CafFileWriter(const CafFileWriter&) = delete;
    CafFileWriter& operator=(const CafFileWriter&) = delete;

    // frames: samples per channel. False when the data could not be written.
    bool write(const float* interleaved, int64_t frames);
    // Writes the final header fields and closes the file. Later writes fail.
    bool finish();

    int sampleRateHz() const { return m_sampleRateHz; }
    int channels() const { return m_channels; }
    int64_t framesWritten() const { return m_framesWritten; }
    QString path() const { return m_path; }

private:
    CafFileWriter() = default;

    QString m_path;
    int m_sampleRateHz = 0;
    int m_channels = 0;
    int64_t m_framesWritten = 0;
    bool m_headerWritten = false;
    AVFormatContext* m_format = nullptr; // owned; closed by finish()
    AVPacket* m_packet = nullptr;        // owned
};

} // namespace corvinta
