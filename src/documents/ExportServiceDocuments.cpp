// The Markdown and HTML documents of an export.
#include "ExportService.h"
#include "LocaleDates.h"
#include "ScreenshotPaths.h"
#include "TextUtils.h"
#include "TimeLabel.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace corvinta {

namespace {

// A visual walk names its images inline: this marker, a path, optionally a bar and a caption, then
// the closing marker. The closing marker is also how the opening one begins, so a search for it
// has to start behind the opening marker.
const QString kMarkerOpen = QStringLiteral("@@VWIMG:");
const QString kMarkerClose = QStringLiteral("@@");
const QString kEnDashSeparator = QStringLiteral(" \u2013 ");

// Hours and minutes, with an AM/PM marker where the locale's own short time uses one.
QString shortTimePattern(const QLocale& locale)
{
    // A Qt format string carries the AM/PM marker as the letters "ap" in some letter case, so
    // "h:mm AP" selects the 12-hour pattern and "HH:mm" the 24-hour one.
    return locale.timeFormat(QLocale::ShortFormat).contains(QLatin1String("ap"), Qt::CaseInsensitive)
               ? QStringLiteral("h:mm AP")
               : QStringLiteral("HH:mm");
}

// An absent text and an empty one count the same, so neither leaves a section heading with nothing
// under it. A true result also means the optional may be dereferenced.
bool hasText(const std::optional<QString>& text)
{
    return text.has_value() && !text->isEmpty();
}

// Spaces and tabs are the blanks here. An empty line is blank too, since the loop finds nothing to
// reject.
bool isBlankLine(const QString& line)
{
    for (QChar c : line) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

} // namespace

QString MeetingExportData::fullTranscript() const
{
    QStringList texts;
    texts.reserve(transcriptSegments.size());
    for (const Segment& segment : transcriptSegments)
        texts.append(segment.text);
    // wordCount() splits on spaces, so the joining space keeps the last word of one segment apart
    // from the first word of the next.
    return texts.join(QLatin1Char(' '));
}

// Gathers what the document builders need into one value, so they work from it without going back
// to the Meeting. Times are made local here because the formatters below print a moment as it
// stands, without converting it.
MeetingExportData MeetingExportData::from(const Meeting& meeting, const QString& screenshotsDir)
{
    MeetingExportData data;
    data.title = meeting.title;
    data.date = meeting.date.toLocalTime();
    data.formattedDuration = meeting.formattedDuration();
    data.briefSummary = meeting.briefSummary;
    data.summary = meeting.summary;
    data.visualWalk = meeting.visualWalk;
    for (const TranscriptSegment& segment : meeting.transcriptSegments)
        data.transcriptSegments.append({segment.text, segment.startTime, segment.endTime});
    for (const UserNote& note : meeting.userNotes)
        data.userNotes.append({note.text, note.timestamp.toLocalTime()});
    // The URL becomes a plain path for the file functions; toLocalFile() gives an empty string for
    // a URL that is not a local file.
    for (const MeetingScreenshot& shot : meeting.screenshots)
        data.screenshots.append({shot.timestamp, shot.imageFileURL.toLocalFile()});
    // The folder travels with the data because images are embedded only from inside it.
    data.screenshotsDir = screenshotsDir;
    return data;
}

// The locale's long date and short time, in its own order and words ("Wednesday, March 4, 2026
// 3:42 PM", "Mittwoch, 4. März 2026 15:42").
QString ExportService::meetingDateText(const QDateTime& date)
{
    const QLocale locale;
    // Joining the two patterns lets a single toString() call format the date and the time.
    return locale.toString(date, locale.dateFormat(QLocale::LongFormat) + QLatin1Char(' ') +
                                     locale.timeFormat(QLocale::ShortFormat));
}

QString ExportService::footerDateText(const QDate& date)
{
    // Noon, a time every day has in every zone.
    return localeDateText(QDateTime(date, QTime(12, 0)), dateSkeleton::fullMonthDayYear);
}

QString ExportService::noteTimeText(const QDateTime& time)
{
    // A default-constructed QLocale is the application's default locale. Its short format decides
    // the clock: five past three in the afternoon prints as "3:05 PM" or as "15:05".
    const QLocale locale;
    return locale.toString(time.time(), shortTimePattern(locale));
}

// Replaces the characters that carry meaning in HTML, both kinds of quote included, so the result
// fits element text and quoted attributes such as alt. Call it once per text: a second pass would
// escape the ampersands the first one wrote, and the reader would see the entities.
QString ExportService::htmlEscape(const QString& text)
{
    QString out;
    // Leaves an eighth of room for entities, 900 units for a text of 800; a text with more of them
    // only makes the string grow.
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Wraps each pair of markers in a tag, from left to right, one pair a round. In "a **b** c" the
// opening marker is at 2, the inner text at 4 and the closing marker at 5, so five characters from
// 2 on are replaced by the tagged "b". The search restarts at the beginning each round, so the tag
// must not contain the opening marker; otherwise the loop would keep finding its own output.
QString ExportService::applyPattern(const QString& text, const QString& open, const QString& close,
                                    const QString& tag)
{
    QString result = text;
    const QString openTag = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString closeTag = QStringLiteral("</") + tag + QLatin1Char('>');
    while (true) {
        const qsizetype start = result.indexOf(open);
        if (start < 0)
            break;
        const qsizetype innerStart = start + open.size();
        const qsizetype end = result.indexOf(close, innerStart);
        // An opening marker without a partner stays in the text as typed, as in "2 * 3".
        if (end < 0)
            break;
        const QString inner = result.mid(innerStart, end - innerStart);
        result.replace(start, end + close.size() - start, openTag + inner + closeTag);
    }
    return result;
}

QString ExportService::inlineFormat(const QString& line)
{
    // Escaping comes first, since afterwards it would also escape the tags added below. It neither
    // adds nor removes asterisks or backticks, so the markers are still found.
    QString html = htmlEscape(line);
    // Double asterisks go before single ones. The other way round, the two asterisks that open a
    // bold passage would be taken as an empty pair of emphasis markers.
    html = applyPattern(html, QStringLiteral("**"), QStringLiteral("**"), QStringLiteral("strong"));
    html = applyPattern(html, QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("em"));
    html = applyPattern(html, QStringLiteral("`"), QStringLiteral("`"), QStringLiteral("code"));
    return html;
}

// Converts a small part of Markdown line by line, with two flags as the only state between lines.
// A list and a code block are never open together: a fence closes the list first, and lines inside
// a fence do not reach the list test. Input text is escaped here, so callers pass it raw. Empty
// text still splits into one empty line and gives one line break.
QString ExportService::markdownToHTML(const QString& text)
{
    QString html;
    bool inCode = false;
    bool inList = false;
    const auto closeList = [&] {
        if (inList) {
            html += QLatin1String("</ul>\n");
            inList = false;
        }
    };
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // A fence toggles the code block. Whatever follows the three backticks, such as a language
        // name, is dropped.
        if (line.startsWith(QLatin1String("```"))) {
            if (inCode) {
                html += QLatin1String("</code></pre>\n");
                inCode = false;
            } else {
                // The list has to end before the code block opens, or the pre element would land
                // directly inside the ul.
                closeList();
                html += QLatin1String("<pre><code>");
                inCode = true;
            }
            continue;
        }
        if (inCode) {
            // Code is escaped but gets no inline formatting, so asterisks in it stay asterisks.
            // The line break is put back because the split removed it and a pre element shows it.
            html += htmlEscape(line) + QLatin1Char('\n');
            continue;
        }
        // The space is part of the test: a line starting with bold text begins with two asterisks
        // and so is not taken for a list item. Both markers are two characters long, which is what
        // mid(2) skips.
        if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
            if (!inList) {
                html += QLatin1String("<ul>");
                inList = true;
            }
            html += QLatin1String("<li>") + inlineFormat(line.mid(2)) + QLatin1String("</li>\n");
            continue;
        }
        // A line of another kind ends the list, even a blank one: two items with an empty line
        // between them become two lists with a line break between.
        closeList();
        // Each heading prefix includes its space, so a line with three hashes cannot match the
        // test for two. The three levels all become h3, one below the h2 that buildHTMLDocument()
        // uses for section titles. Four hashes or more match none of them and give a paragraph.
        if (line.startsWith(QLatin1String("> ")))
            html +=
                QLatin1String("<blockquote>") + inlineFormat(line.mid(2)) + QLatin1String("</blockquote>\n");
        else if (line.startsWith(QLatin1String("### ")))
            html += QLatin1String("<h3>") + inlineFormat(line.mid(4)) + QLatin1String("</h3>\n");
        else if (line.startsWith(QLatin1String("## ")))
            html += QLatin1String("<h3>") + inlineFormat(line.mid(3)) + QLatin1String("</h3>\n");
        else if (line.startsWith(QLatin1String("# ")))
            html += QLatin1String("<h3>") + inlineFormat(line.mid(2)) + QLatin1String("</h3>\n");
        else if (line.startsWith(QLatin1String("---")) || line.startsWith(QLatin1String("***")))
            html += QLatin1String("<hr>\n");
        else if (isBlankLine(line))
            html += QLatin1String("<br>\n");
        else
            html += QLatin1String("<p>") + inlineFormat(line) + QLatin1String("</p>\n");
    }
    // The text may end inside a list or a code block. Closing it here keeps the result balanced,
    // so callers can put it inside a div or a blockquote and go on writing after it.
    closeList();
    if (inCode)
        html += QLatin1String("</code></pre>\n");
    return html;
}

namespace {

// The HTML document is large (the screenshots are inline), so it is written once, as UTF-8,
// into one buffer reserved up front, with no temporary copies of the image data.
class HtmlBuffer
{
public:
    explicit HtmlBuffer(qsizetype reserve = 0) { m_bytes.reserve(reserve); }
    // The bytes are appended as they are, so a literal passed here must be ASCII or already UTF-8.
    HtmlBuffer& operator<<(const char* ascii)
    {
        m_bytes.append(ascii);
        return *this;
    }
    // Encodes but does not escape: text that may hold markup characters has to go through
    // htmlEscape() or markdownToHTML() before it gets here.
    HtmlBuffer& operator<<(const QString& text)
    {
        m_bytes.append(text.toUtf8());
        return *this;
    }
    HtmlBuffer& operator<<(const QByteArray& bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }
    // The data URL of the file, or nothing when it is outside the folder or cannot be read.
    bool appendImageSource(const QString& path, const QString& screenshotsDir)
    {
        // The folder test comes before the file is opened, so a path outside is not read. The
        // checks that return false all come before the first append, and a failed call therefore
        // leaves the buffer as it was.
        if (!isExistingFileInsideFolder(path, screenshotsDir))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        // readAll() returns whatever it got, even after an error, so the error state is asked
        // afterwards and a partly read image is dropped.
        if (file.error() != QFileDevice::NoError)
            return false;
        // The type follows the file name, not the content: "shot.PNG" is announced as PNG, and a
        // file with another suffix or none as JPEG.
        const bool png = QFileInfo(path).suffix().toLower() == QLatin1String("png");
        m_bytes.append(png ? "data:image/png;base64," : "data:image/jpeg;base64,");
        m_bytes.append(bytes.toBase64());
        return true;
    }
    // Moves the bytes out without copying them; the buffer is finished after this call.
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

// Splits the walk at the opening markers, so each piece after the first starts with an image
// reference. A piece "/a/b.png|Slide 2@@ Next" has its bar at 8 and its closing marker at 16,
// which gives the path "/a/b.png", the caption "Slide 2" and the remaining text " Next".
void appendVisualWalk(HtmlBuffer& out, const QString& document, const QString& screenshotsDir)
{
    const QStringList pieces = document.split(kMarkerOpen);
    // split() returns at least one piece, so first() is valid even for an empty document. It holds
    // the text before the first marker.
    out << ExportService::markdownToHTML(pieces.first());
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        const qsizetype close = piece.indexOf(kMarkerClose);
        // Without a closing marker there is no telling path from text, so the piece is kept as
        // plain escaped text. The opening marker itself went with the split.
        if (close < 0) {
            out << ExportService::htmlEscape(piece);
            continue;
        }
        const QString content = piece.left(close);
        const QString rest = piece.mid(close + kMarkerClose.size());
        // The first bar divides path and caption, so a caption may hold further bars but a path
        // may not. Without a bar the whole content is the path and the caption is empty.
        const qsizetype bar = content.indexOf(QLatin1Char('|'));
        const QString path = bar < 0 ? content : content.left(bar);
        // Escaped once for both uses, the alt attribute and the visible caption.
        const QString caption = ExportService::htmlEscape(bar < 0 ? QString() : content.mid(bar + 1));
        // The figure is written only once the file was read; nothing is left of it otherwise.
        HtmlBuffer figure;
        figure << "<figure>\n  <img src=\"";
        if (figure.appendImageSource(path, screenshotsDir)) {
            figure << "\" alt=\"" << caption << "\">\n  <figcaption>" << caption
                   << "</figcaption>\n</figure>";
            out << figure.take();
        }
        // Text after the marker is written whether or not the image was. It is converted on its
        // own, so a list or code block opened before an image ends there and does not continue
        // behind it.
        out << ExportService::markdownToHTML(rest);
    }
}

} // namespace

QString ExportService::imageSource(const QString& path, const QString& screenshotsDir)
{
    HtmlBuffer out;
    out.appendImageSource(path, screenshotsDir);
    // Latin-1 is enough, since the prefix and the Base64 digits are ASCII. When nothing was
    // appended the result is an empty string.
    return QString::fromLatin1(out.take());
}

// Wraps appendVisualWalk() for callers that want a QString. buildHTMLDocument() calls the helper
// directly and spares the embedded images a trip to UTF-16 and back.
QString ExportService::visualWalkToHTML(const QString& document, const QString& screenshotsDir)
{
    HtmlBuffer out;
    appendVisualWalk(out, document, screenshotsDir);
    return QString::fromUtf8(out.take());
}

// Puts the sections together in a fixed order, each behind two tests: its flag and whether there
// is content. Images are named but not read, so this builder does not touch the screenshot files.
QString ExportService::buildMarkdown(const MeetingExportData& meeting, const ExportOptions& options)
{
    QString md;
    md += QLatin1String("# ") + meeting.title + QLatin1String("\n\n");
    // Markdown tables need a header row and a delimiter row before the first row of data. The
    // header is left empty so that the date can be an ordinary row.
    md += QLatin1String("| | |\n|---|---|\n");
    md += QLatin1String("| **Date** | ") + meetingDateText(meeting.date) + QLatin1String(" |\n");
    md += QLatin1String("| **Duration** | ") + meeting.formattedDuration + QLatin1String(" |\n");
    // This row depends on the transcript alone, not on includeTranscript: the count appears even
    // when the transcript section is switched off.
    if (!meeting.transcriptSegments.isEmpty())
        md += QLatin1String("| **Words transcribed** | ") +
              QString::number(corvinta::text::wordCount(meeting.fullTranscript())) + QLatin1String(" |\n");
    md += QLatin1Char('\n');

    if (options.includeBriefSummary && hasText(meeting.briefSummary)) {
        md += QLatin1String("## Summary\n\n");
        // Each line gets its own quote mark, so a summary of several paragraphs stays one quote;
        // an empty line between them becomes a line with only the mark.
        for (const QString& piece : meeting.briefSummary->split(QLatin1Char('\n')))
            md += QLatin1String("> ") + piece + QLatin1Char('\n');
        md += QLatin1Char('\n');
    }
    if (options.includeMeetingNotes && hasText(meeting.summary))
        md += QLatin1String("## Meeting Notes\n\n") + *meeting.summary + QLatin1String("\n\n");
    if (options.includeUserNotes && !meeting.userNotes.isEmpty()) {
        md += QLatin1String("## Your Notes\n\n");
        for (const auto& note : meeting.userNotes)
            md += QLatin1String("- **[") + noteTimeText(note.timestamp) + QLatin1String("]** ") + note.text +
                  QLatin1Char('\n');
        md += QLatin1Char('\n');
    }
    if (options.includeScreenshots && !meeting.screenshots.isEmpty()) {
        md += QLatin1String("## Screen Captures\n\n");
        md += QLatin1Char('*') + QString::number(meeting.screenshots.size()) +
              QLatin1String(" screenshot(s) were saved.*\n");
        // fileName() keeps the last part of the path, so the folders on the user's disk do not
        // appear in the document.
        for (const auto& shot : meeting.screenshots)
            md += QLatin1String("- `") + formatTimeLabel(shot.timestamp) + QLatin1Char('`') +
                  kEnDashSeparator + QFileInfo(shot.imagePath).fileName() + QLatin1Char('\n');
        md += QLatin1Char('\n');
    }
    if (options.includeVisualWalk && hasText(meeting.visualWalk)) {
        // Excluding "@" inside the marker stops a match at the nearest closing marker, so two
        // images on one line become two placeholders and the text between them stays. Being
        // static, the pattern is built only once.
        static const QRegularExpression marker(QStringLiteral("@@VWIMG:[^@]+@@"));
        // The replacement works on a copy, as the meeting is const and may be exported again in
        // another format.
        QString walk = *meeting.visualWalk;
        walk.replace(marker, QStringLiteral("*(screenshot)*"));
        md += QLatin1String("## Visual Walk\n\n") + walk + QLatin1String("\n\n");
    }
    if (options.includeTranscript && !meeting.transcriptSegments.isEmpty()) {
        md += QLatin1String("## Transcript\n\n");
        for (const auto& segment : meeting.transcriptSegments)
            md += QLatin1String("**") + formatTimeLabel(segment.startTime) + kEnDashSeparator +
                  formatTimeLabel(segment.endTime) + QLatin1String("** ") + segment.text +
                  QLatin1String("\n\n");
    }
    // The blocks above end with an empty line, and a new section has to do the same: dashes
    // directly under a line of text would turn that text into a heading instead of drawing a rule.
    md += QLatin1String("---\n\n");
    // The footer carries the day of the export, not the day of the meeting, so the same meeting
    // exported on two days gives two different texts.
    md += QStringLiteral("*Generated by **Corvinta** \u00b7 ") + footerDateText(QDate::currentDate()) +
          QLatin1String("*\n");
    return md;
}

// The class names here pair with the ones buildHTMLDocument() writes, and the figure rules also
// cover what appendVisualWalk() writes, so rename them together. The break rules steer paging in
// the PDF: headings stay with what follows them, and figures and code blocks are kept in one piece
// where a page can hold them. Code wraps through pre-wrap instead of running past the page edge.
QString ExportService::styleSheet()
{
    // Short rules stand on one line; `font-synthesis: none` keeps colour emoji whole in bold text.
    return QStringLiteral(
        "  * { box-sizing: border-box; margin: 0; padding: 0; }\n"
        "  body {\n"
        "    font-family: -apple-system, \"SF Pro Text\", \"Helvetica Neue\", sans-serif;\n"
        "    font-size: 13px;\n"
        "    line-height: 1.7;\n"
        "    color: #1a1a1a;\n"
        "    background: #fff;\n"
        "    padding: 48px 60px;\n"
        "    max-width: 750px;\n"
        "    margin: 0 auto;\n"
        "    font-synthesis: none;\n"
        "  }\n"
        "\n"
        "  /* Header */\n"
        "  .header-block { border-left: 4px solid #FF6B35; padding-left: 14px; margin-bottom: 28px; }\n"
        "  h1 {\n"
        "    font-size: 20px;\n"
        "    font-weight: 700;\n"
        "    color: #111;\n"
        "    margin-bottom: 10px;\n"
        "  }\n"
        "\n"
        "  /* Section headings */\n"
        "  h2 {\n"
        "    font-size: 13.5px;\n"
        "    font-weight: 600;\n"
        "    color: #FF6B35;\n"
        "    margin: 24px 0 8px;\n"
        "    padding-bottom: 4px;\n"
        "    border-bottom: 1px solid #FFE0D6;\n"
        "    break-after: avoid;\n"
        "  }\n"
        "  h3 {\n"
        "    font-size: 12px;\n"
        "    font-weight: 600;\n"
        "    margin: 14px 0 5px;\n"
        "    break-after: avoid;\n"
        "  }\n"
        "\n"
        "  /* Body elements */\n"
        "  p { margin: 6px 0; }\n"
        "  ul, ol { padding-left: 18px; margin: 6px 0; }\n"
        "  li { margin: 3px 0; }\n"
        "  code {\n"
        "    font-family: \"SF Mono\", \"Menlo\", monospace;\n"
        "    font-size: 10.5px;\n"
        "    background: #f4f4f4;\n"
        "    padding: 1px 4px;\n"
        "    border-radius: 3px;\n"
        "  }\n"
        "  pre {\n"
        "    background: #f4f4f4;\n"
        "    padding: 10px;\n"
        "    border-radius: 5px;\n"
        "    margin: 8px 0;\n"
        "    break-inside: avoid;\n"
        "    white-space: pre-wrap;\n"
        "  }\n"
        "  pre code { background: none; padding: 0; }\n"
        "  blockquote {\n"
        "    border-left: 3px solid #FF6B35;\n"
        "    padding: 8px 14px;\n"
        "    background: #FFF8F5;\n"
        "    border-radius: 0 5px 5px 0;\n"
        "    color: #444;\n"
        "    margin: 10px 0;\n"
        "  }\n"
        "  strong { font-weight: 600; }\n"
        "  em { font-style: italic; }\n"
        "  hr { border: none; border-top: 1px solid #eee; margin: 20px 0; }\n"
        "\n"
        "  /* Metadata table */\n"
        "  .meta-table { border-collapse: collapse; margin-top: 6px; }\n"
        "  .meta-table td { padding: 2px 10px 2px 0; font-size: 11px; color: #555; }\n"
        "  .meta-key { font-weight: 600; color: #888; white-space: nowrap; }\n"
        "\n"
        "  /* Notes */\n"
        "  .notes { }\n"
        "  .user-notes .ts {\n"
        "    color: #FF6B35;\n"
        "    font-weight: 600;\n"
        "    font-size: 10px;\n"
        "    margin-right: 4px;\n"
        "  }\n"
        "\n"
        "  /* Screen captures grid */\n"
        "  .shot-grid {\n"
        "    display: grid;\n"
        "    grid-template-columns: 1fr 1fr;\n"
        "    gap: 12px;\n"
        "    margin: 10px 0;\n"
        "  }\n"
        "  .shot-fig { break-inside: avoid; text-align: center; }\n"
        "  .shot-fig img {\n"
        "    width: 100%;\n"
        "    border-radius: 5px;\n"
        "    border: 1px solid #e0e0e0;\n"
        "    display: block;\n"
        "  }\n"
        "  .shot-fig figcaption {\n"
        "    font-size: 9.5px;\n"
        "    color: #aaa;\n"
        "    margin-top: 4px;\n"
        "    font-family: \"SF Mono\", monospace;\n"
        "  }\n"
        "\n"
        "  /* Visual Walk */\n"
        "  .visual-walk p { margin: 8px 0; }\n"
        "  .visual-walk figure { margin: 14px 0; break-inside: avoid; text-align: center; }\n"
        "  .visual-walk figure img { max-width: 100%; border-radius: 6px; border: 1px solid #e0e0e0; }\n"
        "  .visual-walk figcaption {\n"
        "    font-size: 10px;\n"
        "    color: #888;\n"
        "    margin-top: 5px;\n"
        "    font-style: italic;\n"
        "  }\n"
        "\n"
        "  /* Transcript */\n"
        "  .transcript { font-size: 12px; line-height: 1.8; }\n"
        "  .seg { margin: 4px 0; }\n"
        "  .seg-ts {\n"
        "    display: inline-block;\n"
        "    font-family: \"SF Mono\", monospace;\n"
        "    font-size: 10px;\n"
        "    color: #FF6B35;\n"
        "    background: #FFF8F5;\n"
        "    border-radius: 3px;\n"
        "    padding: 1px 5px;\n"
        "    margin-right: 6px;\n"
        "    white-space: nowrap;\n"
        "  }\n"
        "\n"
        "  /* Footer */\n"
        "  .footer {\n"
        "    margin-top: 36px;\n"
        "    padding-top: 12px;\n"
        "    border-top: 1px solid #eee;\n"
        "    font-size: 10px;\n"
        "    color: #bbb;\n"
        "    text-align: center;\n"
        "  }\n"
        "  .footer strong { color: #FF6B35; }\n");
}

QString ExportService::buildHTML(const MeetingExportData& meeting, const ExportOptions& options)
{
    return QString::fromUtf8(buildHTMLDocument(meeting, options));
}

// Works in two passes: the first only asks for file sizes to reserve the buffer, the second writes
// the document from top to bottom and reads each image as it is appended. A file that changes in
// between makes the reservation inexact, not the document, since the buffer can still grow.
QByteArray ExportService::buildHTMLDocument(const MeetingExportData& meeting, const ExportOptions& options)
{
    // Base64 makes four bytes of every three; the text around the images is small. Only files
    // that will be embedded count, so model text naming other files reserves nothing.
    const auto embeddable = [&meeting](const QString& path) -> qint64 {
        // The same folder test as in appendImageSource(), so a file refused there adds nothing to
        // the estimate here.
        return isExistingFileInsideFolder(path, meeting.screenshotsDir) ? QFileInfo(path).size() : 0;
    };
    qint64 imageBytes = 0;
    if (options.includeScreenshots) {
        for (const auto& shot : meeting.screenshots)
            imageBytes += embeddable(shot.imagePath);
    }
    if (options.includeVisualWalk && meeting.visualWalk) {
        const QString& walk = *meeting.visualWalk;
        // Finds the same markers as appendVisualWalk() but searches the text in place, as only the
        // paths are needed. Once a closing marker is missing, no later image can be complete
        // either, so the scan stops.
        for (qsizetype at = walk.indexOf(kMarkerOpen); at >= 0; at = walk.indexOf(kMarkerOpen, at + 1)) {
            const qsizetype start = at + kMarkerOpen.size();
            const qsizetype close = walk.indexOf(kMarkerClose, start);
            if (close < 0)
                break;
            // A bar counts only in front of the closing marker. In "@@VWIMG:a.png@@ x|y" the path
            // starts at 8, the marker closes at 13 and the bar is at 17, so the path is the five
            // characters "a.png"; without the comparison it would run on into the text.
            const qsizetype bar = walk.indexOf(QLatin1Char('|'), start);
            imageBytes += embeddable(walk.mid(start, (bar >= 0 && bar < close ? bar : close) - start));
        }
    }
    // Three million image bytes reserve 3,000,000 * 4 / 3 + 262,144 = 4,262,144. Multiplying
    // before dividing keeps the integer division from losing more than a fraction of a byte.
    HtmlBuffer html(qsizetype(imageBytes * 4 / 3 + 256 * 1024));

    // The buffer holds UTF-8, and the charset line says so to the renderer; without it, accented
    // letters and dashes could be read in another encoding.
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<style>\n"
         << styleSheet() << "</style>\n</head>\n<body>\n";

    // Title, date and duration are plain text and are escaped here. The sections made by
    // markdownToHTML() are escaped inside it and must not be escaped again.
    html << "<div class=\"header-block\">\n  <h1>" << htmlEscape(meeting.title)
         << "</h1>\n  <table class=\"meta-table\">\n    <tr><td class=\"meta-key\">Date</td><td>"
         << htmlEscape(meetingDateText(meeting.date))
         << "</td></tr>\n    <tr><td class=\"meta-key\">Duration</td><td>"
         << htmlEscape(meeting.formattedDuration) << "</td></tr>";
    if (!meeting.transcriptSegments.isEmpty())
        html << "<tr><td class=\"meta-key\">Words transcribed</td><td>"
             << QString::number(corvinta::text::wordCount(meeting.fullTranscript())) << "</td></tr>";
    html << "</table></div>\n";

    if (options.includeBriefSummary && hasText(meeting.briefSummary))
        html << "<h2>Summary</h2><blockquote>" << markdownToHTML(*meeting.briefSummary) << "</blockquote>\n";
    if (options.includeMeetingNotes && hasText(meeting.summary))
        html << "<h2>Meeting Notes</h2><div class=\"notes\">" << markdownToHTML(*meeting.summary)
             << "</div>\n";
    // User notes are escaped but not converted, so Markdown characters in a note show as the user
    // typed them.
    if (options.includeUserNotes && !meeting.userNotes.isEmpty()) {
        html << "<h2>Your Notes</h2><ul class=\"user-notes\">";
        for (const auto& note : meeting.userNotes)
            html << "<li><span class=\"ts\">[" << noteTimeText(note.timestamp) << "]</span> "
                 << htmlEscape(note.text) << "</li>";
        html << "</ul>\n";
    }
    if (options.includeScreenshots && !meeting.screenshots.isEmpty()) {
        html << "<h2>Screen Captures</h2><div class=\"shot-grid\">";
        for (const auto& shot : meeting.screenshots) {
            const QString label = htmlEscape(formatTimeLabel(shot.timestamp));
            html << "<figure class=\"shot-fig\">\n  <img src=\"";
            // The result is not checked: when the file cannot be embedded, src stays empty and the
            // figure keeps its place in the grid with its time. appendVisualWalk() differs here
            // and leaves the whole figure out.
            html.appendImageSource(shot.imagePath, meeting.screenshotsDir);
            html << "\" alt=\"Screenshot at " << label << "\">\n  <figcaption>" << label
                 << "</figcaption>\n</figure>";
        }
        html << "</div>\n";
    }
    if (options.includeVisualWalk && hasText(meeting.visualWalk)) {
        html << "<h2>Visual Walk</h2><div class=\"visual-walk\">";
        // Appends to the document's own buffer, with the meeting's folder as the limit for the
        // images the walk may name.
        appendVisualWalk(html, *meeting.visualWalk, meeting.screenshotsDir);
        html << "</div>\n";
    }
    if (options.includeTranscript && !meeting.transcriptSegments.isEmpty()) {
        html << "<h2>Transcript</h2><div class=\"transcript\">";
        // The time range is joined as a QString because the dash is not ASCII; the buffer encodes
        // it with the rest.
        for (const auto& segment : meeting.transcriptSegments)
            html << "<div class=\"seg\"><span class=\"seg-ts\">"
                 << htmlEscape(formatTimeLabel(segment.startTime) + kEnDashSeparator +
                               formatTimeLabel(segment.endTime))
                 << "</span> " << htmlEscape(segment.text) << "</div>";
        html << "</div>\n";
    }

    html << "\n<div class=\"footer\">Generated by <strong>Corvinta</strong> &middot; "
         << footerDateText(QDate::currentDate()) << "</div>\n</body>\n</html>";
    // Hands the finished bytes over by move, so a document full of images is not copied on return.
    return html.take();
}

} // namespace corvinta
