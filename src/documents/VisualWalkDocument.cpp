#include "Log.h"
#include "VisualWalkPrompts.h"
#include "VisualWalkService.h"

#include <QRegularExpression>

namespace corvinta {

namespace {

QString removeAll(QString text, const QString& needle)
{
    // Removing one occurrence can join two halves into a new one ("@@@@" around a cut), so
    // repeat until none is left.
    while (text.contains(needle))
        text.remove(needle);
    return text;
}

const QRegularExpression& imageTagPattern()
{
    static const QRegularExpression pattern(QStringLiteral("<<IMAGE:(\\d+)>>"));
    return pattern;
}

// A caption comes from a model: it may hold neither marker nor tag syntax, so that it can never
// open a marker of its own or be taken for a place of an image.
QString marker(const VisualWalkService::AnnotatedShot& shot)
{
    QString caption = VisualWalkService::withoutMarkerSyntax(shot.caption);
    caption.remove(imageTagPattern());
    return QStringLiteral("@@VWIMG:") + shot.screenshot.imageFileURL.toLocalFile() + QLatin1Char('|') +
           VisualWalkService::withoutMarkerSyntax(caption) + QStringLiteral("@@");
}

} // namespace

QString VisualWalkService::withoutMarkerSyntax(const QString& text)
{
    return removeAll(removeAll(text, QStringLiteral("@@VWIMG:")), QStringLiteral("@@"));
}

QString VisualWalkService::buildDocument(const QString& draft, const QList<AnnotatedShot>& inlineShots,
                                         const QList<AnnotatedShot>& extraShots)
{
    // Every tag in one pass over the article: a marker never passes through a later replacement.
    const QString article = withoutMarkerSyntax(draft);
    QString document;
    document.reserve(article.size());
    QList<bool> placed(inlineShots.size(), false);
    qsizetype from = 0;
    QRegularExpressionMatchIterator tags = imageTagPattern().globalMatch(article);
    while (tags.hasNext()) {
        const QRegularExpressionMatch tag = tags.next();
        document += QStringView(article).mid(from, tag.capturedStart() - from);
        from = tag.capturedEnd();
        bool ok = false;
        const qsizetype i = tag.captured(1).toLongLong(&ok);
        // The tag's number without leading zeros, as the prompt writes it.
        if (ok && i >= 0 && i < inlineShots.size() && tag.captured(1) == QString::number(i)) {
            document += marker(inlineShots[i]);
            placed[i] = true;
        }
    }
    document += QStringView(article).mid(from);
    QList<AnnotatedShot> extras;
    for (qsizetype i = 0; i < inlineShots.size(); ++i) {
        if (!placed[i])
            extras.append(inlineShots[i]);
    }
    extras.append(extraShots);
    if (!extras.isEmpty()) {
        document += QStringLiteral("\n\n## Extra Screenshots\n\n");
        for (const AnnotatedShot& shot : extras)
            document += marker(shot) + QStringLiteral("\n\n");
    }
    return document;
}

QList<VisualWalkService::AnnotatedShot>
VisualWalkService::parseAnnotations(const QString& response, const QList<AnnotationCandidate>& candidates)
{
    const QMap<int, QString> lines = VisualWalkPrompts::annotationLines(response);
    QList<AnnotatedShot> shots;
    shots.reserve(candidates.size());
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const int k = int(i) + 1;
        const AnnotationCandidate& candidate = candidates[i];
        const QString value = lines.value(k);
        const auto decision = VisualWalkPrompts::decideAnnotation(value, candidate.description,
                                                                  candidate.shot.formattedTimestamp());
        if (decision.include)
            logLine(u"VisualWalkService", QStringLiteral("[%1] ✅ INCLUDE — ").arg(k) +
                                              VisualWalkPrompts::firstCharacters(decision.caption, 70));
        else
            logLine(u"VisualWalkService",
                    QStringLiteral("[%1] ❌ SKIP — ").arg(k) + VisualWalkPrompts::firstCharacters(value, 40));
        shots.append(
            {candidate.shot, decision.caption, decision.include ? Disposition::Inline : Disposition::Skip});
    }
    return shots;
}

} // namespace corvinta
