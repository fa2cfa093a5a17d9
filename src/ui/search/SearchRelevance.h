#pragma once
// How a hit's relevance is shown: a whole percentage and the colour band it falls in.
//
//   SearchRelevance::percentage(0.874) == 87;
//   SearchRelevance::band(0.57) == SearchRelevance::Band::Orange;   // 56 %
#include <QObject>
#include <QtQmlIntegration>

namespace corvinta {

namespace SearchRelevance {
Q_NAMESPACE
QML_NAMED_ELEMENT(SearchRelevance)

// 70 % and more: green; under 40 %: the secondary label colour; between: the accent orange.
enum class Band { Green, Orange, Secondary };
Q_ENUM_NS(Band)

// score × 100 in double precision, cut toward zero (0.29 gives 28: 0.29 × 100 is just under
// 29). Scores outside 0…1 are held to it, and a score that is not a number shows 0.
int percentage(double score);
// The band of the same percentage, so the number and its colour always agree.
Band band(double score);

} // namespace SearchRelevance

} // namespace corvinta
