#pragma once
// Small real audio files for tests: sine tones written as CAF working files or WAV files, and
// the level of one frequency in a decoded file.
#include "AudioFileReader.h"
#include "CafFileWriter.h"

#include <QDataStream>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace corvinta::test {

inline std::vector<float> sine(int rateHz, int channels, double seconds, double frequencyHz,
                               float amplitude = 0.5f)
{
    const int64_t frames = int64_t(std::llround(seconds * rateHz));
    std::vector<float> out(size_t(frames * channels));
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[size_t(i * channels + c)] =
                amplitude * float(std::sin(2 * std::numbers::pi * frequencyHz * double(i) / rateHz + c));
    return out;
}

inline void writeCaf(const QString& path, int rateHz, int channels, const std::vector<float>& samples)
{
    QString error;
    auto writer = CafFileWriter::create(path, rateHz, channels, &error);
    ASSERT_TRUE(writer) << error.toStdString();
    const int64_t frames = int64_t(samples.size()) / channels;
    for (int64_t at = 0; at < frames; at += 960)
        ASSERT_TRUE(writer->write(samples.data() + at * channels, std::min<int64_t>(960, frames - at)));
    ASSERT_TRUE(writer->finish());
}

// A 16-bit PCM WAV file of mono `samples`, whose header declares `rateHz` (any rate, as a
// crafted file may).
inline void writeWav(const QString& path, int rateHz, const std::vector<float>& samples)
{
    QByteArray pcm;
    for (const float sample : samples) {
        const auto value = qint16(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767));
        pcm.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rateHz) << quint32(quint32(rateHz) * 2)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), int(pcm.size()));
}

// Power of one frequency in the first channel over [from, to) seconds (Goertzel), as an amplitude.
inline double toneAmplitude(const DecodedAudio& audio, double frequencyHz, double from, double to)
{
    const int64_t a = int64_t(from * audio.sampleRateHz);
    const int64_t b = std::min<int64_t>(int64_t(to * audio.sampleRateHz), audio.frames());
    const double w = 2 * std::numbers::pi * frequencyHz / audio.sampleRateHz;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int64_t i = a; i < b; ++i) {
        const double s = audio.samples[size_t(i * audio.channels)] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(0.0, power)) / double(std::max<int64_t>(1, b - a));
}

} // namespace corvinta::test
