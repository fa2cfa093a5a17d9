#include "VisualWalkService.h"

#include "Log.h"
#include "VisualWalkPrompts.h"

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

QString marker(const VisualWalkService::AnnotatedShot& shot)
{
    return QStringLiteral("@@VWIMG:") + shot.screenshot.imageFileURL.toLocalFile() + QLatin1Char('|') +
           VisualWalkService::withoutMarkerSyntax(shot.caption) + QStringLiteral("@@");
}

} // namespace

QString VisualWalkService::withoutMarkerSyntax(const QString& text)
{
    return removeAll(removeAll(text, QStringLiteral("@@VWIMG:")), QStringLiteral("@@"));
}

QString VisualWalkService::buildDocument(const QString& blog, const QList<AnnotatedShot>& inlineShots,
                                         const QList<AnnotatedShot>& extraShots)
{
    QString document = withoutMarkerSyntax(blog);
    QList<AnnotatedShot> extras;
    for (qsizetype i = 0; i < inlineShots.size(); ++i) {
        const QString tag = VisualWalkPrompts::imageTag(int(i));
        if (document.contains(tag))
            document.replace(tag, marker(inlineShots[i]));
        else
            extras.append(inlineShots[i]);
    }
    static const QRegularExpression leftoverTag(QStringLiteral("<<IMAGE:\\d+>>"));
    document.remove(leftoverTag);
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
