#pragma once
// One timed piece of a transcription as the transcription service produces it.
#include <QString>
#include <QUuid>

#include <optional>

namespace corvinta {

struct TranscribedSegment
{
    QUuid id;
    QString text;
    double startTime = 0; // seconds from the start of the audio
    double endTime = 0;
    std::optional<QUuid> speakerId;
    double confidence = 0; // 0 to 1
};

} // namespace corvinta
