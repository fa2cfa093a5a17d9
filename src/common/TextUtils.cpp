/*
 * Counts, cuts and walks text by grapheme cluster. The grapheme functions first look for simple
 * text, ASCII without a carriage return, where positions can be computed by plain arithmetic.
 * Other text goes through an ICU break iterator opened for that one call; if ICU cannot open it,
 * one code unit counts as one character. The remaining helpers count words, compare text in a
 * locale and strip reasoning blocks.
 */
#include "TextUtils.h"

#include <QRegularExpression>
#include <memory>
#include <unicode/ubrk.h>

namespace corvinta::text {

namespace {
bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// ASCII text has one grapheme per code unit, except "\r\n" which is one cluster.
bool isSimple(QStringView text)
{
    return isAscii(text) && !text.contains(u'\r');
}

// ICU's character break iterator: extended grapheme clusters (emoji sequences, flags, combining
// marks). Qt's own grapheme finder splits regional-indicator pairs.
struct BreakCloser
{
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
using GraphemeIterator = std::unique_ptr<UBreakIterator, BreakCloser>;

GraphemeIterator graphemes(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU reads the UTF-16 units in place, so the text must outlive the iterator. Boundaries come
    // back as int32_t code-unit offsets.
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()),
                                         int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return nullptr;
    return GraphemeIterator(iterator);
}
} // namespace

qsizetype graphemeCount(QStringView text)
{
    if (isSimple(text))
        return text.size();
    const GraphemeIterator iterator = graphemes(text);
    if (!iterator)
        return text.size();
    qsizetype count = 0;
    // The iterator starts at 0 and ubrk_next() returns each boundary after it, the end of the text
    // included, so boundaries and clusters are equal in number.
    while (ubrk_next(iterator.get()) != UBRK_DONE)
        ++count;
    return count;
}

QList<QStringView> graphemeClusters(QStringView text)
{
    QList<QStringView> clusters;
    const GraphemeIterator iterator = isSimple(text) ? nullptr : graphemes(text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start + 1;
        // Without an iterator each code unit becomes its own cluster. With one, UBRK_DONE before
        // the end takes the rest of the text, so the loop still ends.
        if (iterator) {
            const int32_t next = ubrk_next(iterator.get());
            end = next == UBRK_DONE ? text.size() : next;
        }
        clusters.append(text.mid(start, end - start));
        start = end;
    }
    return clusters;
}

int wordCount(const QString& text)
{
    return int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

qsizetype graphemesAfter(QStringView text, qsizetype pos, qsizetype n)
{
    if (isSimple(text) || pos >= text.size())
        return std::min(text.size(), pos + n);
    const GraphemeIterator iterator = graphemes(text);
    if (!iterator)
        return std::min(text.size(), pos + n);
    qsizetype at = pos;
    for (qsizetype i = 0; i < n; ++i) {
        // Looks strictly after the offset. In "a", a four-unit emoji and "b", two steps from 0 go
        // to 1 and then 5, past the whole emoji. A position inside a cluster moves to that
        // cluster's end first.
        const int32_t next = ubrk_following(iterator.get(), int32_t(at));
        if (next == UBRK_DONE)
            return text.size();
        at = next;
    }
    return at;
}

qsizetype graphemesBefore(QStringView text, qsizetype pos, qsizetype n)
{
    if (isSimple(text) || pos <= 0)
        return std::max<qsizetype>(0, pos - n);
    const GraphemeIterator iterator = graphemes(text);
    if (!iterator)
        return std::max<qsizetype>(0, pos - n);
    qsizetype at = pos;
    for (qsizetype i = 0; i < n; ++i) {
        // The mirror image: strictly before the offset, so one step back from 5 in the same text
        // lands on 1.
        const int32_t previous = ubrk_preceding(iterator.get(), int32_t(at));
        if (previous == UBRK_DONE)
            return 0;
        at = previous;
    }
    return at;
}

QString graphemePrefix(QStringView text, qsizetype n)
{
    return text.left(graphemesAfter(text, 0, n)).toString();
}

bool localizedContains(const QString& haystack, const QString& needle, const QLocale& locale)
{
    return locale.toLower(haystack).contains(locale.toLower(needle));
}

QString cleanPartial(const QString& raw)
{
    static const QRegularExpression completeBlock(QStringLiteral("<think>[\\s\\S]*?</think>"));
    QString text = raw;
    if (text.contains(u"<think>")) {
        // The lazy match ends at the nearest closing tag, so text between two blocks survives.
        // Complete blocks must go first: an opening tag found afterwards is one still open, and
        // everything from it on is cut.
        text.replace(completeBlock, QString());
        const qsizetype open = text.indexOf(u"<think>");
        if (open >= 0)
            text.truncate(open);
    }
    return text;
}

QString cleanFinal(const QString& raw)
{
    return cleanPartial(raw).trimmed();
}

} // namespace corvinta::text
