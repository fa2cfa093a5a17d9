#pragma once
// Decodes any audio file the application records or imports (CAF, M4A, WAV, MP3, FLAC, Ogg …)
// through AudioFileReader into what Whisper expects: 16 kHz, one channel, 32-bit float.
//   auto audio = corvinta::speech::decodeAudioFile(path);
//   if (!audio) logLine(u"Speech", audio.error());
// Stateless and safe from any thread; each call opens its own demuxer and decoder. It blocks
// for the whole decode, so call it on a worker thread.
#include "SpeechTypes.h"

#include <QString>
#include <vector>

namespace corvinta::speech {

inline constexpr int kWhisperSampleRateHz = 16000;

// All channels of the file's first audio stream averaged into one, at 16 kHz. A file without
// a readable audio stream (not audio, truncated before its index, empty, missing) fails with a
// sentence naming the file and FFmpeg's reason; damaged packets inside are skipped, but a read
// error or a file cut short of the length its header declares fails the decode. A set
// stop requested on cancel ends the decode with a failure.
Outcome<std::vector<float>> decodeAudioFile(const QString& path, std::stop_token cancel = {});

} // namespace corvinta::speech
