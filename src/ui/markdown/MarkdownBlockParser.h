#pragma once
// The block structure of the small Markdown subset that notes, summaries and assistant answers
// are drawn with: three heading levels, bullets with indentation, checkboxes, quotes, dividers,
// paragraphs and blank spacing, parsed line by line. The emphasis inside a block is read by
// MarkdownInlineParser.h.
//
//   const QList<MarkdownBlock> blocks = MarkdownBlockParser::parse(u"## Decisions\n- [x] Ship it"_qs);
//
// Everything here is a pure function of its input and safe on any thread.
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQmlIntegration>

namespace corvinta {

namespace MarkdownBlockKind {
Q_NAMESPACE
QML_NAMED_ELEMENT(MarkdownBlock)
enum Kind {
    H1,
    H2,
    H3,
    Bullet,
    Checkbox,
    Blockquote,
    Paragraph,
    Divider,
    Blank,
};
Q_ENUM_NS(Kind)
} // namespace MarkdownBlockKind

// One block of the subset. text is the source text after the block's prefix (empty for a
// divider and a blank); level is a bullet's indentation level (0 for none); checked is a
// checkbox's state.
struct MarkdownBlock
{
    MarkdownBlockKind::Kind kind = MarkdownBlockKind::Blank;
    QString text;
    int level = 0;
    bool checked = false;

    static MarkdownBlock h1(QString text) { return {MarkdownBlockKind::H1, std::move(text), 0, false}; }
    static MarkdownBlock h2(QString text) { return {MarkdownBlockKind::H2, std::move(text), 0, false}; }
    static MarkdownBlock h3(QString text) { return {MarkdownBlockKind::H3, std::move(text), 0, false}; }
    static MarkdownBlock bullet(QString text, int level)
    {
        return {MarkdownBlockKind::Bullet, std::move(text), level, false};
    }
    static MarkdownBlock checkbox(QString text, bool checked)
    {
        return {MarkdownBlockKind::Checkbox, std::move(text), 0, checked};
    }
    static MarkdownBlock blockquote(QString text)
    {
        return {MarkdownBlockKind::Blockquote, std::move(text), 0, false};
    }
    static MarkdownBlock paragraph(QString text)
    {
        return {MarkdownBlockKind::Paragraph, std::move(text), 0, false};
    }
    static MarkdownBlock divider() { return {MarkdownBlockKind::Divider, {}, 0, false}; }
    static MarkdownBlock blank() { return {MarkdownBlockKind::Blank, {}, 0, false}; }

    friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};

class MarkdownBlockParser
{
public:
    // The blocks of a text, in source order. Lines end at every line-break character on its own
    // (so CR LF gives an empty line between the two); runs of empty lines collapse into one
    // blank, and blanks at the start and the end are dropped.
    static QList<MarkdownBlock> parse(const QString& text);
    // One source line (without its line break) to one block.
    static MarkdownBlock classify(const QString& line);
    // The space above a block in points, given the block before it (null for the first).
    static double spaceAbove(const MarkdownBlock& block, const MarkdownBlock* previous);
};

// True for every character that ends a line: LF, VT, FF, CR, NEL, LS and PS.
bool isMarkdownLineBreak(QChar c);

} // namespace corvinta

Q_DECLARE_METATYPE(corvinta::MarkdownBlock)
