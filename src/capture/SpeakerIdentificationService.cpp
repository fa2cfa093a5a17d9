/*
 * Walks the segments once, moving a rotating index on at each long pause, and hands the speakers
 * it made both to the caller and to the property on the object's own thread.
 */
#include "SpeakerIdentificationService.h"

#include <QThread>

namespace corvinta {

namespace {

Speaker makeSpeaker(qsizetype count)
{
    Speaker speaker;
    speaker.label = QStringLiteral("Speaker ") + QString::number(count + 1);
    speaker.colorIndex = int(count);
    return speaker;
}

} // namespace

SpeakerIdentificationService::SpeakerIdentificationService(QObject* parent) : QObject(parent) {}

SpeakerLabelling SpeakerIdentificationService::identifySpeakers(QList<TranscriptSegment> segments)
{
    if (segments.isEmpty())
        return {};

    QList<Speaker> speakers{makeSpeaker(0)};
    qsizetype current = 0;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            // Overlapping segments give a negative pause and keep the current speaker.
            const double pause = segments.at(i).startTime - segments.at(i - 1).endTime;
            if (pause > speakerChangePauseSeconds) {
                current = (current + 1) % maximumSpeakers;
                // The index moves one step at a time, so it is at most one past the end and a
                // single append makes it valid. After the third speaker it wraps to 0 and nothing
                // is added.
                if (current >= speakers.size())
                    speakers.append(makeSpeaker(speakers.size()));
            }
        }
        segments[i].speakerId = speakers.at(current).id;
    }

    publish(speakers);
    return {std::move(segments), std::move(speakers)};
}

void SpeakerIdentificationService::publish(const QList<Speaker>& speakers)
{
    // The list is captured by copy because a queued call runs after the caller's list has been
    // moved away.
    auto apply = [this, speakers] {
        if (m_detectedSpeakers == speakers)
            return;
        m_detectedSpeakers = speakers;
        Q_EMIT detectedSpeakersChanged();
    };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

} // namespace corvinta
