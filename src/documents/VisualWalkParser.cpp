/*
 * Cuts a document at its image markers by moving one view forward: the text before a marker goes
 * through appendText(), and the marker itself becomes an image segment if it holds a bar and a
 * path inside the folder. A rejected marker adds nothing, and the text on its two sides stays two
 * segments.
 */
#include "VisualWalkParser.h"

#include "ScreenshotPaths.h"

namespace corvinta {

namespace {

QStringView trimLineFeeds(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == QLatin1Char('\n'))
        ++start;
    while (end > start && text[end - 1] == QLatin1Char('\n'))
        --end;
    return text.mid(start, end - start);
}

void appendText(QList<VisualWalkSegment>& segments, QStringView text)
{
    const QStringView trimmed = trimLineFeeds(text);
    // Text that is blank altogether gives no segment, but what is stored loses only its line
    // feeds, since leading spaces can carry meaning in Markdown.
    if (!trimmed.trimmed().isEmpty())
        segments.append(VisualWalkSegment::makeText(trimmed.toString()));
}

} // namespace

QList<VisualWalkSegment> VisualWalkParser::parse(const QString& document, const QString& screenshotsDir)
{
    static const QString open = QStringLiteral("@@VWIMG:");
    static const QString close = QStringLiteral("@@");
    QList<VisualWalkSegment> segments;
    QStringView rest(document);
    while (true) {
        const qsizetype start = rest.indexOf(open);
        if (start < 0)
            break;
        appendText(segments, rest.left(start));
        rest = rest.mid(start + open.size());
        const qsizetype end = rest.indexOf(close);
        if (end < 0)
            break; // an unclosed marker: its content is shown as text
        const QStringView content = rest.left(end);
        rest = rest.mid(end + close.size());
        // The first bar divides, so a caption may contain more of them: "a.jpg|x|y" gives the
        // caption "x|y".
        const qsizetype bar = content.indexOf(QLatin1Char('|'));
        if (bar < 0)
            continue;
        const QString path = content.left(bar).toString();
        if (!isPathInsideFolder(path, screenshotsDir))
            continue;
        segments.append(
            VisualWalkSegment::makeImage(QUrl::fromLocalFile(path), content.mid(bar + 1).toString()));
    }
    appendText(segments, rest);
    return segments;
}

} // namespace corvinta
