#pragma once
// Turns the speech engine's results into transcript segments: special tokens ("<|…|>") are
// removed, the text is trimmed, empty segments are dropped, and each segment gets a fresh id
// and a confidence from its average log-probability. Pure functions, safe from any thread.
#include "SpeechTypes.h"
#include "TranscriptSegment.h"

#include <QList>
#include <QString>
#include <vector>

namespace corvinta {

// The text with every "<|…|>" token removed and white space trimmed at both ends.
QString cleanSegmentText(const QString& engineText);

// 1 above 0; otherwise max(p, -3) / 3 + 1, so -0.3 gives 0.9 and -3 or less gives 0.
double confidenceFromAverageLogProbability(float averageLogProbability);

// Every non-empty segment of every result, in the engine's order.
QList<TranscriptSegment> buildSegments(const std::vector<speech::SpeechTranscriptionResult>& results);

} // namespace corvinta
