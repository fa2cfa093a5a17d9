#pragma once
// The visual walk document: a Markdown article in which the meeting's screenshots stand as
// image markers, "@@VWIMG:" + absolute JPEG path + "|" + caption + "@@", followed by an
// "## Extra Screenshots" section for the screenshots the article does not place.
//   const QString document = VisualWalkService::buildDocument(article, inlineShots, extraShots);
// BlogParser reads it back. The builders here are pure functions, any thread.
#include "MeetingScreenshot.h"

#include <QList>
#include <QString>

namespace corvinta {

class VisualWalkService
{
public:
    enum class Disposition { Inline, Skip };

    // One screenshot of a visual walk with its caption and whether the article places it.
    struct AnnotatedShot
    {
        MeetingScreenshot screenshot;
        QString caption;
        Disposition disposition = Disposition::Skip;
    };

    // One screenshot as the annotation prompt numbers it.
    struct AnnotationCandidate
    {
        int index = 0; // position among the run's final screenshots
        MeetingScreenshot shot;
        QString description;
        QString transcript; // the speech around the screenshot
    };

    // Replaces the article's "<<IMAGE:i>>" tags by the markers of the inline screenshot i (every
    // occurrence), removes tags naming no screenshot, and appends the unplaced inline
    // screenshots and then the extra ones. Model text cannot forge a marker: "@@VWIMG:" and
    // "@@" are taken out of the article and of every caption first.
    static QString buildDocument(const QString& blog, const QList<AnnotatedShot>& inlineShots,
                                 const QList<AnnotatedShot>& extraShots);

    // One annotated shot per candidate, in order, from an answer that begins with "1: ".
    // Logs each decision.
    static QList<AnnotatedShot> parseAnnotations(const QString& response,
                                                 const QList<AnnotationCandidate>& candidates);

    // The text with every "@@VWIMG:" and then every "@@" removed.
    static QString withoutMarkerSyntax(const QString& text);
};

} // namespace corvinta
