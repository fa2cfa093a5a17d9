#pragma once
// Labels the speakers of one meeting from the pauses between its transcript segments: a pause
// longer than 1.5 seconds starts the next speaker, rotating through at most
// three ("Speaker 1", "Speaker 2", "Speaker 3", then "Speaker 1" again). No voice analysis.
//
//   SpeakerIdentificationService speakers;                  // on the main thread
//   auto [segments, found] = speakers.identifySpeakers(transcript);   // any thread
//
// Threads: the object lives on the main thread. identifySpeakers() may be called from any
// thread and runs there; the change of `detectedSpeakers` is always made on the object's own
// thread (queued when called from elsewhere), and its signal fires only when the list changed.
#include "Speaker.h"
#include "TranscriptSegment.h"

#include <QList>
#include <QObject>

namespace corvinta {

struct SpeakerLabelling
{
    QList<TranscriptSegment> segments; // the input, in order, each with `speakerId` set
    QList<Speaker> speakers;           // the speakers made, in order of first appearance
};

class SpeakerIdentificationService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<corvinta::Speaker> detectedSpeakers READ detectedSpeakers NOTIFY detectedSpeakersChanged)
public:
    // A pause between two segments longer than this (strictly) changes the speaker.
    static constexpr double speakerChangePauseSeconds = 1.5;
    static constexpr int maximumSpeakers = 3;

    explicit SpeakerIdentificationService(QObject* parent = nullptr);

    // The speakers of the last meeting labelled; empty until then. Main thread.
    QList<Speaker> detectedSpeakers() const { return m_detectedSpeakers; }

    // Gives every segment a speaker and returns the speakers made (one to three). An empty
    // list gives two empty lists and leaves `detectedSpeakers` as it was. Segments in time order.
    SpeakerLabelling identifySpeakers(QList<TranscriptSegment> segments);

Q_SIGNALS:
    void detectedSpeakersChanged();

private:
    void publish(const QList<Speaker>& speakers);

    QList<Speaker> m_detectedSpeakers;
};

} // namespace corvinta
