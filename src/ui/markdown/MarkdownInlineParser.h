#pragma once
// The inline Markdown inside one block's text (MarkdownBlockParser.h reads the blocks):
// emphasis, strong emphasis, strikethrough, code spans and links, as runs or as rich text.
//
//   const QString styled = inlineMarkdown(u"**Owner**: design <team>"_qs);   // escaped rich text
//
// Everything here is a pure function of its input and safe on any thread. The rich text that
// inlineMarkdown() returns is built from escaped source text: the only tags in it are the ones
// written here (emphasis, code, and links whose address is http or https), so a text that looks
// like HTML or like QML rich text is shown as typed.
#include <QList>
#include <QString>
#include <QUrl>

namespace corvinta {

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
