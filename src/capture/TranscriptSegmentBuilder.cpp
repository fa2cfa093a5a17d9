/*
 * Cleans each engine segment's text first and builds a transcript segment only if something is
 * left, so a segment made up of tokens alone leaves no trace.
 */
#include "TranscriptSegmentBuilder.h"

#include <QRegularExpression>
#include <algorithm>

namespace corvinta {

QString cleanSegmentText(const QString& engineText)
{
    // The inner class excludes "|" and ">", so a match cannot run on into the next token: "<|a|>
    // Hi <|b|>" becomes "Hi", not an empty text.
    static const QRegularExpression specialToken(QStringLiteral("<\\|[^|>]*\\|>"));
    QString text = engineText;
    text.remove(specialToken);
    return text.trimmed();
}

double confidenceFromAverageLogProbability(float averageLogProbability)
{
    const double p = averageLogProbability;
    if (p > 0)
        return 1.0;
    // The floor of -3 keeps the result from going below 0: -1.5 gives 0.5, while -6 is raised to
    // -3 and gives 0.
    return std::max(p, -3.0) / 3.0 + 1.0;
}

QList<TranscriptSegment> buildSegments(const std::vector<speech::SpeechTranscriptionResult>& results)
{
    QList<TranscriptSegment> segments;
    for (const auto& result : results) {
        for (const auto& engineSegment : result.segments) {
            QString text = cleanSegmentText(engineSegment.text);
            if (text.isEmpty())
                continue;
            TranscriptSegment segment; // with a fresh id
            segment.text = std::move(text);
            segment.startTime = double(engineSegment.startSeconds);
            segment.endTime = double(engineSegment.endSeconds);
            segment.confidence = confidenceFromAverageLogProbability(engineSegment.averageLogProbability);
            segments.append(std::move(segment));
        }
    }
    return segments;
}

} // namespace corvinta
