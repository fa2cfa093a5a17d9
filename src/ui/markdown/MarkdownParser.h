#pragma once
// The small Markdown subset that notes, summaries and assistant answers are drawn with: three
// heading levels, bullets with indentation, checkboxes, quotes, dividers, paragraphs and blank
// spacing, parsed line by line into blocks; and the inline emphasis inside each block.
//
//   const QList<MDBlock> blocks = MDParser::parse(u"## Decisions\n- [x] Ship it"_qs);
//   const QString styled = inlineMarkdown(u"**Owner**: design <team>"_qs);   // escaped rich text
//
// Everything here is a pure function of its input and safe on any thread. The rich text that
// inlineMarkdown() returns is built from escaped source text: the only tags in it are the ones
// written here (emphasis, code, and links whose address is http or https), so a text that looks
// like HTML or like QML rich text is shown as typed.
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQmlIntegration>

namespace corvinta {

namespace MDBlockKind {
Q_NAMESPACE
QML_NAMED_ELEMENT(MDBlock)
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
} // namespace MDBlockKind

// One block of the subset. text is the source text after the block's prefix (empty for a
// divider and a blank); level is a bullet's indentation level (0 for none); checked is a
// checkbox's state.
struct MDBlock
{
    MDBlockKind::Kind kind = MDBlockKind::Blank;
    QString text;
    int level = 0;
    bool checked = false;

    static MDBlock h1(QString text) { return {MDBlockKind::H1, std::move(text), 0, false}; }
    static MDBlock h2(QString text) { return {MDBlockKind::H2, std::move(text), 0, false}; }
    static MDBlock h3(QString text) { return {MDBlockKind::H3, std::move(text), 0, false}; }
    static MDBlock bullet(QString text, int level)
    {
        return {MDBlockKind::Bullet, std::move(text), level, false};
    }
    static MDBlock checkbox(QString text, bool checked)
    {
        return {MDBlockKind::Checkbox, std::move(text), 0, checked};
    }
    static MDBlock blockquote(QString text) { return {MDBlockKind::Blockquote, std::move(text), 0, false}; }
    static MDBlock paragraph(QString text) { return {MDBlockKind::Paragraph, std::move(text), 0, false}; }
    static MDBlock divider() { return {MDBlockKind::Divider, {}, 0, false}; }
    static MDBlock blank() { return {MDBlockKind::Blank, {}, 0, false}; }

    friend bool operator==(const MDBlock&, const MDBlock&) = default;
};

class MDParser
{
public:
    // The blocks of a text, in source order. Lines end at every line-break character on its own
    // (so CR LF gives an empty line between the two); runs of empty lines collapse into one
    // blank, and blanks at the start and the end are dropped.
    static QList<MDBlock> parse(const QString& text);
    // One source line (without its line break) to one block.
    static MDBlock classify(const QString& line);
    // The space above a block in points, given the block before it (null for the first).
    static double spaceAbove(const MDBlock& block, const MDBlock* previous);
};

// One stretch of inline text with its emphasis. link is set only for an http or https address.
struct InlineRun
{
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool strikethrough = false;
    bool code = false;
    QUrl link{};

    friend bool operator==(const InlineRun&, const InlineRun&) = default;
};

// The inline Markdown of one block's text: emphasis (* and _), strong emphasis (** and __),
// strikethrough (~~), code spans, links [text](address) and autolinks <address>, backslash
// escapes. Anything else, unbalanced markers included, stays as typed. Neighbouring runs with
// the same look are merged.
QList<InlineRun> parseInline(const QString& text);

// The runs as rich text for a text item in rich-text mode: every character of the source is
// escaped, white space is kept, and a link tag is written only for an openable address.
QString inlineMarkdown(const QString& text);

// True for an absolute http or https address with a host: the only links the renderer opens,
// and only when the user clicks them.
bool isOpenableLink(const QUrl& url);

} // namespace corvinta

Q_DECLARE_METATYPE(corvinta::MDBlock)
