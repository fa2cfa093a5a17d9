/*
 * Builds meetings in memory from random words, and writes nothing to disk. One generator is passed
 * through every sentence in turn, so the same arguments give the same text, and an added or
 * removed draw changes all the text after it. The dates alone follow the clock.
 */
#pragma once
// A made-up library for the benchmarks: meetings with notes of 25 bullet lines and transcripts of
// the given number of 16-word segments, from a fixed seed.
#include <Meeting.h>
#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>

namespace corvinta::bench {

// Built on the first call and shared by reference afterwards.
inline const QStringList& vocabulary()
{
    static const QStringList words = [] {
        QStringList list =
            QStringLiteral(
                "the we to and of a that is it for on in this with budget roadmap launch customer team "
                "release quarter review hiring design sprint vendor contract pricing feedback metrics "
                "onboarding support migration database backend frontend mobile security audit deadline "
                "marketing campaign partner legal finance forecast revenue churn retention pipeline "
                "demo prototype research interview survey dashboard analytics incident outage fix "
                "decision action owner follow next week Monday Tuesday Friday agreed plan risk blocker")
                .split(u' ');
        // term0 to term399 widen the pool far beyond the plain words, so any single word turns up
        // rarely.
        for (int i = 0; i < 400; ++i)
            list.append(QStringLiteral("term%1").arg(i));
        return list;
    }();
    return words;
}

// Words are drawn independently, so one can repeat within a sentence.
inline QString sentence(QRandomGenerator& random, int words)
{
    QStringList parts;
    for (int i = 0; i < words; ++i)
        parts.append(vocabulary()[random.bounded(qsizetype(vocabulary().size()))]);
    return parts.join(u' ');
}

inline QList<Meeting> makeLibrary(int meetings, int segments)
{
    QRandomGenerator random(42);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Meeting> library;
    library.reserve(meetings);
    for (int m = 0; m < meetings; ++m) {
        Meeting meeting;
        meeting.title = QStringLiteral("Meeting %1 ").arg(m) + sentence(random, 3);
        // Newest first, eight hours apart: m = 3 is one day back. The product is taken in 64 bits,
        // as an int would overflow past m = 74565.
        meeting.date = now.addSecs(-qint64(m) * 8 * 3600);
        meeting.duration = segments * 6.0;
        QString notes = QStringLiteral("## Summary\n");
        for (int line = 0; line < 25; ++line)
            notes += QStringLiteral("- ") + sentence(random, 12) + u'\n';
        meeting.summary = notes;
        for (int s = 0; s < segments; ++s) {
            TranscriptSegment segment;
            segment.text = sentence(random, 16);
            segment.startTime = s * 6.0;
            // Leaves half a second of silence before the next start: segment 2 runs from 12 to
            // 17.5 seconds.
            segment.endTime = s * 6.0 + 5.5;
            meeting.transcriptSegments.append(segment);
        }
        library.append(meeting);
    }
    return library;
}

} // namespace corvinta::bench
