/*
 * Splits text into lines and gives each line one block, judged by its prefix alone. parse() cuts
 * the lines and thins out the blanks, and classify() names each line's kind. spaceAbove() works
 * later, from a block and its predecessor, so neither needs to know about layout.
 */
#include "MarkdownBlockParser.h"

#include <algorithm>

namespace corvinta {

bool isMarkdownLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case 0x0B:
    case 0x0C:
    case u'\r':
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

namespace {

bool isHorizontalSpace(QChar c)
{
    // Separator_Space covers the no-break space and other Unicode spaces as well as the plain one.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimHorizontal(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isHorizontalSpace(line[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

} // namespace

QList<MarkdownBlock> MarkdownBlockParser::parse(const QString& text)
{
    QList<MarkdownBlock> blocks;
    qsizetype start = 0;
    // The loop runs one step past the last character so that the end of the text closes the final
    // line. An empty text thus gives a single blank, which the trimming below removes.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isMarkdownLineBreak(text[i]))
            continue;
        MarkdownBlock block = classify(text.mid(start, i - start));
        // This must move on before the blank check, whose continue would otherwise leave the next
        // line starting too early.
        start = i + 1;
        if (block.kind == MarkdownBlockKind::Blank && !blocks.isEmpty() &&
            blocks.last().kind == MarkdownBlockKind::Blank)
            continue;
        blocks.append(std::move(block));
    }
    while (!blocks.isEmpty() && blocks.first().kind == MarkdownBlockKind::Blank)
        blocks.removeFirst();
    while (!blocks.isEmpty() && blocks.last().kind == MarkdownBlockKind::Blank)
        blocks.removeLast();
    return blocks;
}

MarkdownBlock MarkdownBlockParser::classify(const QString& line)
{
    // Prefixes are tested on the trimmed line, so a marker with nothing after it loses its space
    // and fails its test: "# " becomes the paragraph "#".
    const QString trimmed = trimHorizontal(line);
    int indent = 0;
    // Only plain spaces count towards the indentation; a leading tab adds nothing.
    while (indent < line.size() && line[indent] == u' ')
        ++indent;

    if (trimmed.isEmpty())
        return MarkdownBlock::blank();
    if (trimmed.startsWith(u"### "))
        return MarkdownBlock::h3(trimmed.mid(4));
    if (trimmed.startsWith(u"## "))
        return MarkdownBlock::h2(trimmed.mid(3));
    if (trimmed.startsWith(u"# "))
        return MarkdownBlock::h1(trimmed.mid(2));
    if (trimmed == u"---" || trimmed == u"***" || trimmed == u"___")
        return MarkdownBlock::divider();
    // Checkboxes are tested before bullets because "- [x] Ship" also starts with "- " and would
    // become a bullet.
    if (trimmed.startsWith(u"- [ ] "))
        return MarkdownBlock::checkbox(trimmed.mid(6), false);
    if (trimmed.startsWith(u"- [x] ") || trimmed.startsWith(u"- [X] "))
        return MarkdownBlock::checkbox(trimmed.mid(6), true);
    // Two spaces make one level, rounded down: three spaces give level 1, four give level 2.
    if (trimmed.startsWith(u"- ") || trimmed.startsWith(u"* ") || trimmed.startsWith(u"\u2022 "))
        return MarkdownBlock::bullet(trimmed.mid(2), indent / 2);
    if (trimmed.startsWith(u"> "))
        return MarkdownBlock::blockquote(trimmed.mid(2));
    return MarkdownBlock::paragraph(trimmed);
}

double MarkdownBlockParser::spaceAbove(const MarkdownBlock& block, const MarkdownBlock* previous)
{
    using K = MarkdownBlockKind::Kind;
    // False for every kind when there is no previous block, so a first paragraph falls through to
    // 8 and a first bullet to 6.
    const auto prevIs = [previous](std::initializer_list<K> kinds) {
        return previous && std::find(kinds.begin(), kinds.end(), previous->kind) != kinds.end();
    };
    switch (block.kind) {
    case K::H1:
        return previous ? 20 : 0;
    case K::H2:
        if (!previous)
            return 0;
        // A subheading sits close under its title: "# A", "## B" and "text" in a row get 0, 6 and
        // 4.
        return prevIs({K::H1}) ? 6 : 16;
    case K::H3:
        return previous ? 10 : 0;
    case K::Bullet:
    case K::Checkbox:
        return prevIs({K::Bullet, K::Checkbox}) ? 3 : 6;
    case K::Blockquote:
    case K::Paragraph:
        if (prevIs({K::H1, K::H2, K::H3}))
            return 4;
        if (prevIs({K::Divider, K::Blank}))
            return 0;
        return 8;
    case K::Divider:
        return 16;
    case K::Blank:
        return 0;
    }
    return 0;
}

} // namespace corvinta
