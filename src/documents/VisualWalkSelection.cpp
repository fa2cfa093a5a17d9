/*
 * Narrows a meeting's screenshots to a limited, well-spread set. One step drops near-identical
 * frames by comparing small grey thumbnails, another ranks by the speech around each shot, and a
 * third ranks by the written descriptions together with that speech. Both rankings hand their
 * scores to the same greedy picker, which trades score against distance in time and returns the
 * picks in time order. The steps expect shots in ascending time order and keep no state between
 * calls.
 */
#include "Log.h"
#include "ScreenshotPaths.h"
#include "TextUtils.h"
#include "VisualWalkService.h"

#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace corvinta {

namespace {

const std::array<QString, 32> kScreenTransitionPhrases{
    QStringLiteral("let me show"),       QStringLiteral("let me pull up"), QStringLiteral("let me open"),
    QStringLiteral("let me switch"),     QStringLiteral("let me share"),   QStringLiteral("here's"),
    QStringLiteral("here is"),           QStringLiteral("take a look"),    QStringLiteral("if you look at"),
    QStringLiteral("as you can see"),    QStringLiteral("on the screen"),  QStringLiteral("on screen"),
    QStringLiteral("sharing my screen"), QStringLiteral("i'm sharing"),    QStringLiteral("this slide"),
    QStringLiteral("next slide"),        QStringLiteral("this chart"),     QStringLiteral("this graph"),
    QStringLiteral("this table"),        QStringLiteral("this document"),  QStringLiteral("this dashboard"),
    QStringLiteral("this code"),         QStringLiteral("this file"),      QStringLiteral("zoom in"),
    QStringLiteral("scroll to"),         QStringLiteral("navigate to"),    QStringLiteral("click on"),
    QStringLiteral("open up"),           QStringLiteral("moving on to"),   QStringLiteral("let's look at"),
    QStringLiteral("let's go to"),       QStringLiteral("going to show"),
};

// Weaker hints than the phrases above: single words and short pointers that also turn up in
// ordinary talk, so each weighs less in the score. The set is built on first use and then shared.
const QSet<QString>& screenDeixisCues()
{
    static const QSet<QString> cues{
        QStringLiteral("show"),       QStringLiteral("look"),     QStringLiteral("see"),
        QStringLiteral("here"),       QStringLiteral("screen"),   QStringLiteral("slide"),
        QStringLiteral("chart"),      QStringLiteral("graph"),    QStringLiteral("table"),
        QStringLiteral("dashboard"),  QStringLiteral("document"), QStringLiteral("code"),
        QStringLiteral("file"),       QStringLiteral("window"),   QStringLiteral("display"),
        QStringLiteral("this is"),    QStringLiteral("that is"),  QStringLiteral("over here"),
        QStringLiteral("right here"),
    };
    return cues;
}

// Capitalised words, figures, percentages and quoted names make a description specific.
const QRegularExpression& specificityPattern()
{
    // A figure needs at least two characters or a percent sign: "42" and "7%" match, a lone "7"
    // does not.
    static const QRegularExpression pattern(
        QStringLiteral("[A-Z][a-zA-Z]{2,}|[$€£]?\\d[\\d,.]+|\\d+%|[\"\"][^\"\"]{3,}[\"\"]"));
    return pattern;
}

// A screenshot with its place in the list and its ranking score.
struct Scored
{
    // Position in the shots list, which still leads back to the shot after the scores are sorted.
    qsizetype idx = 0;
    double score = 0.0;
};

// The length of time the picks are spread over, in seconds. Without a recorded duration the last
// shot's timestamp stands in, which relies on time order.
double spanOf(const QList<MeetingScreenshot>& shots, const Meeting& meeting)
{
    if (meeting.duration > 0)
        return meeting.duration;
    return shots.isEmpty() ? 0.0 : shots.last().timestamp;
}

// Highest score first (stable), then greedily keeps shots at least `gap` seconds from every
// kept one; returns the kept positions in time order.
QList<qsizetype> spreadOut(QList<Scored> scored, const QList<MeetingScreenshot>& shots, int limit, double gap)
{
    // A stable sort lets equal scores keep list order, so the earlier shot is tried first and the
    // result is repeatable.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    QList<qsizetype> selected;
    for (const Scored& candidate : scored) {
        // The limit is an upper bound. Crowded candidates are passed over and not tried again, so
        // fewer shots can come back even when more were offered.
        if (selected.size() >= limit)
            break;
        const double t = shots[candidate.idx].timestamp;
        const bool crowded = std::any_of(selected.cbegin(), selected.cend(), [&](qsizetype other) {
            // Strictly less: with a gap of 20, shots at 100 s and 120 s can both stay, while one
            // at 119 s is crowded out by the one at 100 s.
            return std::abs(shots[other].timestamp - t) < gap;
        });
        if (!crowded)
            selected << candidate.idx;
    }
    std::stable_sort(selected.begin(), selected.end(),
                     [&](qsizetype a, qsizetype b) { return shots[a].timestamp < shots[b].timestamp; });
    return selected;
}

} // namespace

// Returns size × size brightness values from 0 to 1, row by row, so any two thumbnails of the same
// size can be compared position by position. A size of zero or less, or an image that can't be
// decoded, gives nullopt.
std::optional<std::vector<float>> VisualWalkService::grayscaleThumbnail(const QString& path, int size)
{
    if (size <= 0)
        return std::nullopt;
    QImageReader reader(path);
    // Applies the orientation stored in the image, so the pixels are compared the way the picture
    // is viewed.
    reader.setAutoTransform(true);
    // Only larger images are shrunk while decoding: 1600×900 at size 32 is read as 32×18 and
    // stretched to 32×32 below. A very flat image, such as 4000×10, would round to a height of 0,
    // hence the minimum of 1×1.
    const QSize full = reader.size();
    // Let the decoder scale down (JPEG decodes at 1/8 size almost for free), then stretch.
    if (full.isValid() && (full.width() > size || full.height() > size))
        reader.setScaledSize(full.scaled(size, size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return std::nullopt;
    const QImage gray = decoded.convertToFormat(QImage::Format_Grayscale8)
                            .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (gray.isNull())
        return std::nullopt;
    std::vector<float> values;
    values.reserve(size_t(size) * size_t(size));
    for (int y = 0; y < size; ++y) {
        // Rows are fetched one at a time because QImage may pad each scan line beyond its width.
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < size; ++x)
            values.push_back(float(row[x]) / 255.0f);
    }
    return values;
}

// Joins the segments that start within transcriptWindow seconds either side of the time, both ends
// included. A segment that began earlier is left out even if it is still being spoken at that
// time. The text is cut to 500 user-perceived characters, with an ellipsis added only when
// something was cut; with no segment in range it is empty.
QString VisualWalkService::transcriptContext(double time, const QList<TranscriptSegment>& segments)
{
    const double from = std::max(time - transcriptWindow, 0.0);
    const double to = time + transcriptWindow;
    QStringList parts;
    for (const TranscriptSegment& segment : segments) {
        if (segment.startTime >= from && segment.startTime <= to)
            parts << segment.text;
    }
    const QString joined = parts.join(QLatin1Char(' '));
    const QString head = corvinta::text::graphemePrefix(joined, 500);
    return head.size() < joined.size() ? head + QStringLiteral("…") : joined;
}

// Scores from 0 to 1 how strongly the speech points at the screen. Each phrase or cue counts once
// however often it occurs, and matches are plain substrings, so "there" also counts as "here".
// "Here is" scores 0.5 as a phrase plus 0.15 for the cue "here", 0.65 in all; two phrases already
// reach the cap.
double VisualWalkService::visualCueScore(const QString& text)
{
    const QString lower = text.toLower();
    int phrases = 0;
    for (const QString& phrase : kScreenTransitionPhrases)
        phrases += lower.contains(phrase) ? 1 : 0;
    int cues = 0;
    for (const QString& cue : screenDeixisCues())
        cues += lower.contains(cue) ? 1 : 0;
    return std::min(1.0, 0.5 * phrases + 0.15 * cues);
}

// Compares each shot with the later ones inside the time window and removes one of each pair that
// looks alike. A shot without a thumbnail, because its file is missing, outside the folder or
// unreadable, is neither removed nor used to remove another.
QList<MeetingScreenshot>
VisualWalkService::deduplicateByVisualSimilarity(const QList<MeetingScreenshot>& shots,
                                                 const Meeting& meeting, double threshold,
                                                 double windowSeconds, const QString& screenshotsDir)
{
    using Thumbnail = std::optional<std::vector<float>>;
    // Each file is decoded once, at thumbnail size, on the thread pool.
    const std::function<Thumbnail(const MeetingScreenshot&)> thumbnailOf =
        [screenshotsDir](const MeetingScreenshot& shot) -> Thumbnail {
        const QString path = shot.imageFileURL.toLocalFile();
        if (!isExistingFileInsideFolder(path, screenshotsDir))
            return std::nullopt;
        return grayscaleThumbnail(path, thumbnailSize);
    };
    // Blocks until all thumbnails are ready; results keep the order of the shots, so both lists
    // share an index.
    const QList<Thumbnail> thumbnails = QtConcurrent::blockingMapped<QList<Thumbnail>>(shots, thumbnailOf);

    const qsizetype n = shots.size();
    std::vector<bool> removed(size_t(n), false);
    // Context lengths are worked out only when a similar pair needs them, since each one walks the
    // whole transcript; -1 marks one not yet computed.
    std::vector<qsizetype> contextChars(size_t(n), -1);
    const auto contextLength = [&](qsizetype i) {
        if (contextChars[size_t(i)] < 0)
            contextChars[size_t(i)] = corvinta::text::graphemeCount(
                transcriptContext(shots[i].timestamp, meeting.transcriptSegments));
        return contextChars[size_t(i)];
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (removed[size_t(i)] || !thumbnails[i])
            continue;
        for (qsizetype j = i + 1; j < n; ++j) {
            // Time order makes this break valid: once one shot is beyond the window, so are all
            // after it.
            if (shots[j].timestamp - shots[i].timestamp > windowSeconds)
                break;
            if (removed[size_t(j)] || !thumbnails[j])
                continue;
            const std::vector<float>& a = *thumbnails[i];
            const std::vector<float>& b = *thumbnails[j];
            // Mean absolute brightness difference, 0 for equal images and 1 for black against
            // white. Thumbnails that can't be compared keep the full difference of 1.
            float difference = 1.0f;
            if (a.size() == b.size() && !a.empty()) {
                float sum = 0.0f;
                for (size_t k = 0; k < a.size(); ++k)
                    sum += std::abs(a[k] - b[k]);
                difference = sum / float(a.size());
            }
            if (threshold > difference) {
                // The shot with less speech around it goes; on a tie the later one goes.
                const qsizetype goes = contextLength(i) < contextLength(j) ? i : j;
                removed[size_t(goes)] = true;
            }
        }
    }
    QList<MeetingScreenshot> kept;
    for (qsizetype i = 0; i < n; ++i) {
        if (!removed[size_t(i)])
            kept << shots[i];
    }
    const qsizetype removedCount = n - kept.size();
    if (removedCount > 0)
        logLine(u"VisualWalkService", QStringLiteral("Dedup removed %1 near-identical frames → %2 remain")
                                          .arg(removedCount)
                                          .arg(kept.size()));
    return kept;
}

// Ranks by speech alone, before any description is needed: 60% screen cues, 40% amount of talk,
// full at 80 words. A cue score of 0.3 with 40 words gives 0.18 + 0.2 = 0.38. When the limit
// covers the whole list, it is returned unchanged.
QList<MeetingScreenshot> VisualWalkService::preSelectByTranscript(const QList<MeetingScreenshot>& shots,
                                                                  const Meeting& meeting, int limit)
{
    if (limit >= shots.size())
        return shots;
    QList<Scored> scored;
    scored.reserve(shots.size());
    for (qsizetype i = 0; i < shots.size(); ++i) {
        const QString context = transcriptContext(shots[i].timestamp, meeting.transcriptSegments);
        const double score =
            0.6 * visualCueScore(context) + 0.4 * std::min(corvinta::text::wordCount(context) / 80.0, 1.0);
        scored << Scored{i, score};
    }
    // An even share of the meeting per pick, but at least 20 seconds: 3600 s with a limit of 30
    // gives 120 s.
    const double gap = std::max(spanOf(shots, meeting) / limit, 20.0);
    QList<MeetingScreenshot> selected;
    for (qsizetype i : spreadOut(scored, shots, limit, gap))
        selected << shots[i];
    return selected;
}

// Ranks by description length, boosted when the text is specific, plus the speech around the shot.
// Descriptions are matched to shots by index, and the two returned lists stay aligned the same
// way.
VisualWalkService::RankedShots VisualWalkService::finalRankAndSelect(const QList<MeetingScreenshot>& shots,
                                                                     const QStringList& descriptions,
                                                                     const Meeting& meeting, int limit)
{
    if (limit >= shots.size())
        return {shots, descriptions};
    QList<Scored> scored;
    scored.reserve(shots.size());
    for (qsizetype i = 0; i < shots.size(); ++i) {
        // value() yields an empty string past the end of the list, so a shot lacking a description
        // is scored on its context alone.
        const QString desc = descriptions.value(i);
        const QString context = transcriptContext(shots[i].timestamp, meeting.transcriptSegments);
        const double multiplier = specificityPattern().match(desc).hasMatch() ? 1.6 : 1.0;
        // Word counts are used directly here, not scaled to 1: a specific 20-word description
        // gives 1.6 × 20 × 0.6 = 19.2, and the context adds at most 32.
        const double score = multiplier * corvinta::text::wordCount(desc) * 0.6 +
                             std::min(corvinta::text::wordCount(context), 80) * 0.4;
        scored << Scored{i, score};
    }
    // Half an even share, with a floor of 15 seconds, so good shots may sit closer together than
    // in the transcript ranking: 3600 s with a limit of 10 gives 180 s instead of 360 s.
    const double gap = std::max(spanOf(shots, meeting) / (2.0 * limit), 15.0);
    RankedShots ranked;
    for (qsizetype i : spreadOut(scored, shots, limit, gap)) {
        ranked.shots << shots[i];
        ranked.descriptions << descriptions.value(i);
    }
    return ranked;
}

} // namespace corvinta
