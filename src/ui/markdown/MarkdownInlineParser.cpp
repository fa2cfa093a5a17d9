#include "MarkdownInlineParser.h"

#include "MarkdownBlockParser.h"

#include <QHash>
#include <algorithm>
#include <list>
#include <variant>
#include <vector>

namespace corvinta {

namespace {

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E);
}

bool isPunctuation(QChar c)
{
    return isAsciiPunctuation(c) || c.isPunct() || c.isSymbol();
}

// White space or the start/end of the text.
bool isSpaceOrEdge(const QString& text, qsizetype i)
{
    return i < 0 || i >= text.size() || text[i].isSpace();
}

// Links and emphasis nest at most this deep, as CommonMark parsers keep them: markers that
// would nest deeper stay as typed. It bounds the parser's recursion (a meeting file may hold
// thousands of nested brackets) and the depth of the node tree flattened afterwards.
constexpr int kMaxNesting = 32;

struct Node
{
    enum Type { Text, Strong, Emphasis, Strikethrough, Code, Link };
    Type type = Text;
    QString text; // Text and Code
    QUrl link;    // Link
    std::vector<Node> children;
    int depth = 0; // the nesting of Strong, Emphasis, Strikethrough and Link below and at it
};

// A run of *, _ or ~ waiting to be matched.
struct Delimiter
{
    QChar marker;
    int count = 0;
    int originalCount = 0;
    bool canOpen = false;
    bool canClose = false;
};

using Item = std::variant<Node, Delimiter>;
using Items = std::list<Item>;

Node textNode(QString text)
{
    Node node;
    node.text = std::move(text);
    return node;
}

void appendText(Items& items, const QString& text)
{
    if (text.isEmpty())
        return;
    if (!items.empty()) {
        if (Node* last = std::get_if<Node>(&items.back()); last && last->type == Node::Text) {
            last->text += text;
            return;
        }
    }
    items.emplace_back(textNode(text));
}

// Appends a node to a list of nodes, merging neighbouring texts.
void appendNode(std::vector<Node>& nodes, Node node)
{
    if (node.type == Node::Text && !nodes.empty() && nodes.back().type == Node::Text)
        nodes.back().text += node.text;
    else
        nodes.push_back(std::move(node));
}

Node literalOf(const Delimiter& d)
{
    return textNode(QString(d.count, d.marker));
}

class InlineParser
{
public:
    explicit InlineParser(const QString& text) : m_text(text) {}

    std::vector<Node> parse() { return parseRange(0, m_text.size(), 0); }

private:
    // What one range knows about itself, found in one pass: the closing bracket of each
    // opening one, and which code-span fence lengths have no closer from some point on. Each
    // lookup is then constant, so a line of thousands of brackets or backticks is read in
    // linear time.
    struct Range
    {
        qsizetype from = 0;
        qsizetype to = 0;
        std::vector<qsizetype> closingBracket;        // by offset from `from`; -1: none
        QHash<qsizetype, qsizetype> fenceMissingFrom; // fence length -> no closer at or after
    };

    std::vector<Node> parseRange(qsizetype from, qsizetype to, int depth);
    void indexBrackets(Range& range);
    qsizetype codeSpanCloser(Range& range, qsizetype open, qsizetype length);
    bool tryCodeSpan(qsizetype& i, Range& range, Items& items);
    bool tryAutolink(qsizetype& i, qsizetype to, Items& items);
    bool tryLink(qsizetype& i, Range& range, Items& items, int depth);
    void readDelimiterRun(qsizetype& i, qsizetype to, Items& items);
    static void processEmphasis(Items& items);

    const QString& m_text;
};

std::vector<Node> InlineParser::parseRange(qsizetype from, qsizetype to, int depth)
{
    Range range;
    range.from = from;
    range.to = to;
    indexBrackets(range);
    Items items;
    qsizetype i = from;
    while (i < to) {
        const QChar c = m_text[i];
        if (c == u'\\' && i + 1 < to && isAsciiPunctuation(m_text[i + 1])) {
            appendText(items, QString(m_text[i + 1]));
            i += 2;
        } else if (c == u'`') {
            if (!tryCodeSpan(i, range, items)) {
                // An unmatched run of backticks is literal as a whole.
                qsizetype end = i;
                while (end < to && m_text[end] == u'`')
                    ++end;
                appendText(items, m_text.mid(i, end - i));
                i = end;
            }
        } else if (c == u'<') {
            if (!tryAutolink(i, to, items)) {
                appendText(items, QString(c));
                ++i;
            }
        } else if (c == u'[') {
            if (depth >= kMaxNesting || !tryLink(i, range, items, depth)) {
                appendText(items, QString(c));
                ++i;
            }
        } else if (c == u'*' || c == u'_' || c == u'~') {
            readDelimiterRun(i, to, items);
        } else {
            qsizetype end = i + 1;
            while (end < to && !QStringView(u"\\`<[*_~").contains(m_text[end]))
                ++end;
            appendText(items, m_text.mid(i, end - i));
            i = end;
        }
    }
    processEmphasis(items);
    std::vector<Node> nodes;
    for (Item& item : items) {
        if (Node* node = std::get_if<Node>(&item))
            appendNode(nodes, std::move(*node));
        else
            appendNode(nodes, literalOf(std::get<Delimiter>(item)));
    }
    return nodes;
}

void InlineParser::indexBrackets(Range& range)
{
    range.closingBracket.assign(size_t(range.to - range.from), -1);
    std::vector<qsizetype> open;
    for (qsizetype j = range.from; j < range.to; ++j) {
        const QChar c = m_text[j];
        if (c == u'\\' && j + 1 < range.to) {
            ++j;
        } else if (c == u'`') {
            // A code span hides its brackets.
            qsizetype run = j;
            while (run < range.to && m_text[run] == u'`')
                ++run;
            const qsizetype close = codeSpanCloser(range, run, run - j);
            j = (close >= 0 ? close + (run - j) : run) - 1;
        } else if (c == u'[') {
            open.push_back(j);
        } else if (c == u']' && !open.empty()) {
            range.closingBracket[size_t(open.back() - range.from)] = j;
            open.pop_back();
        }
    }
}

// The start of the first run of exactly `length` backticks at or after `open`, or -1.
qsizetype InlineParser::codeSpanCloser(Range& range, qsizetype open, qsizetype length)
{
    const auto missing = range.fenceMissingFrom.constFind(length);
    if (missing != range.fenceMissingFrom.cend() && open >= *missing)
        return -1;
    for (qsizetype j = open; j < range.to;) {
        if (m_text[j] != u'`') {
            ++j;
            continue;
        }
        qsizetype close = j;
        while (close < range.to && m_text[close] == u'`')
            ++close;
        if (close - j == length)
            return j;
        j = close;
    }
    range.fenceMissingFrom.insert(length, open);
    return -1;
}

bool InlineParser::tryCodeSpan(qsizetype& i, Range& range, Items& items)
{
    qsizetype open = i;
    while (open < range.to && m_text[open] == u'`')
        ++open;
    const qsizetype length = open - i;
    const qsizetype j = codeSpanCloser(range, open, length);
    if (j < 0)
        return false;
    QString code = m_text.mid(open, j - open);
    // One space on each side is stripped when both are there and the code is not all spaces.
    if (code.size() >= 2 && code.front() == u' ' && code.back() == u' ' && code.trimmed().size() > 0)
        code = code.mid(1, code.size() - 2);
    Node node;
    node.type = Node::Code;
    node.text = code;
    items.emplace_back(std::move(node));
    i = j + length;
    return true;
}

bool InlineParser::tryAutolink(qsizetype& i, qsizetype to, Items& items)
{
    // <scheme:address> with a scheme of 2 to 32 letters, digits, +, . or - starting with a letter,
    // and no space, < or > in the address.
    qsizetype j = i + 1;
    if (j >= to || !(m_text[j].isLetter() && m_text[j].unicode() < 0x80))
        return false;
    while (j < to && m_text[j].unicode() < 0x80 &&
           (m_text[j].isLetterOrNumber() || m_text[j] == u'+' || m_text[j] == u'.' || m_text[j] == u'-'))
        ++j;
    const qsizetype schemeLength = j - (i + 1);
    if (j >= to || m_text[j] != u':' || schemeLength < 2 || schemeLength > 32)
        return false;
    for (qsizetype k = j + 1; k < to; ++k) {
        const QChar c = m_text[k];
        if (c == u'>') {
            const QString address = m_text.mid(i + 1, k - i - 1);
            Node link;
            link.type = Node::Link;
            link.link = QUrl(address, QUrl::StrictMode);
            link.children.push_back(textNode(address));
            link.depth = 1;
            items.emplace_back(std::move(link));
            i = k + 1;
            return true;
        }
        if (c.isSpace() || c == u'<' || c.unicode() < 0x20)
            return false;
    }
    return false;
}

bool InlineParser::tryLink(qsizetype& i, Range& range, Items& items, int depth)
{
    const qsizetype to = range.to;
    // The closing bracket that balances the opening one, skipping escapes and code spans.
    const qsizetype close = range.closingBracket[size_t(i - range.from)];
    if (close < 0 || close + 1 >= to || m_text[close + 1] != u'(')
        return false;
    // (address) or (address "title"); an address in angle brackets may hold spaces, but no
    // line break and no other angle bracket.
    qsizetype j = close + 2;
    while (j < to && (m_text[j] == u' ' || m_text[j] == u'\t'))
        ++j;
    QString address;
    if (j < to && m_text[j] == u'<') {
        qsizetype end = j + 1;
        while (end < to && m_text[end] != u'>' && m_text[end] != u'<' && !isMarkdownLineBreak(m_text[end]))
            ++end;
        if (end >= to || m_text[end] != u'>')
            return false;
        address = m_text.mid(j + 1, end - j - 1);
        j = end + 1;
    } else {
        // Parentheses inside the address balance, as deep as links nest.
        int parens = 0;
        const qsizetype begin = j;
        while (j < to) {
            const QChar c = m_text[j];
            if (c == u'\\' && j + 1 < to) {
                j += 2;
                continue;
            }
            if (c.isSpace() || c.unicode() < 0x20)
                break;
            if (c == u'(') {
                if (++parens > kMaxNesting)
                    return false;
            }
            if (c == u')') {
                if (parens == 0)
                    break;
                --parens;
            }
            ++j;
        }
        address = m_text.mid(begin, j - begin);
    }
    while (j < to && (m_text[j] == u' ' || m_text[j] == u'\t'))
        ++j;
    if (j < to && (m_text[j] == u'"' || m_text[j] == u'\'')) {
        const QChar quote = m_text[j];
        qsizetype end = j + 1;
        while (end < to && m_text[end] != quote)
            ++end;
        if (end >= to)
            return false;
        j = end + 1;
        while (j < to && (m_text[j] == u' ' || m_text[j] == u'\t'))
            ++j;
    }
    if (j >= to || m_text[j] != u')')
        return false;
    Node link;
    link.type = Node::Link;
    link.link = QUrl(address, QUrl::StrictMode);
    link.children = parseRange(i + 1, close, depth + 1);
    for (const Node& child : link.children)
        link.depth = std::max(link.depth, child.depth);
    ++link.depth;
    items.emplace_back(std::move(link));
    i = j + 1;
    return true;
}

void InlineParser::readDelimiterRun(qsizetype& i, qsizetype to, Items& items)
{
    const QChar marker = m_text[i];
    qsizetype end = i;
    while (end < to && m_text[end] == marker)
        ++end;
    const int count = int(end - i);
    const QChar before = i > 0 ? m_text[i - 1] : QChar(u' ');
    const QChar after = end < m_text.size() ? m_text[end] : QChar(u' ');
    const bool beforeSpace = isSpaceOrEdge(m_text, i - 1);
    const bool afterSpace = isSpaceOrEdge(m_text, end);
    const bool leftFlanking = !afterSpace && (!isPunctuation(after) || beforeSpace || isPunctuation(before));
    const bool rightFlanking = !beforeSpace && (!isPunctuation(before) || afterSpace || isPunctuation(after));
    Delimiter d;
    d.marker = marker;
    d.count = count;
    d.originalCount = count;
    if (marker == u'_') {
        d.canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
        d.canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
    } else {
        d.canOpen = leftFlanking;
        d.canClose = rightFlanking;
    }
    if (marker == u'~' && count > 2) {
        // Strikethrough takes one or two tildes; longer runs are text.
        appendText(items, m_text.mid(i, count));
    } else {
        items.emplace_back(d);
    }
    i = end;
}

// Pairs the delimiter runs into emphasis, strong emphasis and strikethrough, each closer with
// the nearest opener that fits. The search down the stack of openers stops at the lowest place
// where an earlier closer of the same kind found none (the openers-bottom table), so each
// opener is passed over a bounded number of times and the whole is linear in the runs.
void InlineParser::processEmphasis(Items& items)
{
    struct Entry
    {
        Items::iterator item;
        int previous = -1;
        int next = -1;
    };
    std::vector<Entry> stack;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!std::holds_alternative<Delimiter>(*it))
            continue;
        Entry entry;
        entry.item = it;
        entry.previous = int(stack.size()) - 1;
        if (!stack.empty())
            stack.back().next = int(stack.size());
        stack.push_back(entry);
    }
    auto unlink = [&stack](int at) {
        Entry& e = stack[size_t(at)];
        if (e.previous >= 0)
            stack[size_t(e.previous)].next = e.next;
        if (e.next >= 0)
            stack[size_t(e.next)].previous = e.previous;
    };
    auto delimiterAt = [&stack](int at) -> Delimiter& {
        return std::get<Delimiter>(*stack[size_t(at)].item);
    };
    // By marker (*, _, ~), whether the closer can open, and its original length modulo 3.
    int openersBottom[3][2][3];
    for (auto& byMarker : openersBottom)
        for (auto& byOpen : byMarker)
            for (int& bottom : byOpen)
                bottom = -1;
    // No opener at or below this place may be used any more: everything above it would nest
    // too deep.
    int floor = -1;

    int closerAt = stack.empty() ? -1 : 0;
    while (closerAt >= 0) {
        Delimiter& closer = delimiterAt(closerAt);
        if (!closer.canClose) {
            closerAt = stack[size_t(closerAt)].next;
            continue;
        }
        const int markerIndex = closer.marker == u'*' ? 0 : closer.marker == u'_' ? 1 : 2;
        int& bottom = openersBottom[markerIndex][closer.canOpen ? 1 : 0][closer.originalCount % 3];
        int openerAt = stack[size_t(closerAt)].previous;
        bool found = false;
        while (openerAt >= 0 && openerAt > bottom && openerAt > floor) {
            const Delimiter& opener = delimiterAt(openerAt);
            if (opener.canOpen && opener.marker == closer.marker) {
                if (closer.marker == u'~')
                    found = opener.count == closer.count;
                else
                    found = !((opener.canClose || closer.canOpen) &&
                              (opener.originalCount + closer.originalCount) % 3 == 0 &&
                              !(opener.originalCount % 3 == 0 && closer.originalCount % 3 == 0));
                if (found)
                    break;
            }
            openerAt = stack[size_t(openerAt)].previous;
        }
        if (found) {
            const Items::iterator openerItem = stack[size_t(openerAt)].item;
            const Items::iterator closerItem = stack[size_t(closerAt)].item;
            int inner = 0;
            for (auto it = std::next(openerItem); it != closerItem; ++it)
                if (const Node* node = std::get_if<Node>(&*it))
                    inner = std::max(inner, node->depth);
            if (inner + 1 > kMaxNesting) {
                // Kept as typed, and so is every pair that would hold this one.
                floor = openerAt;
                found = false;
            } else {
                Delimiter& opener = delimiterAt(openerAt);
                const int used =
                    closer.marker == u'~' ? closer.count : (opener.count >= 2 && closer.count >= 2 ? 2 : 1);
                Node wrapped;
                wrapped.type =
                    closer.marker == u'~' ? Node::Strikethrough : (used == 2 ? Node::Strong : Node::Emphasis);
                wrapped.depth = inner + 1;
                // Delimiters between the pair stay as text inside it.
                for (auto it = std::next(openerItem); it != closerItem;) {
                    if (Node* node = std::get_if<Node>(&*it))
                        appendNode(wrapped.children, std::move(*node));
                    else
                        appendNode(wrapped.children, literalOf(std::get<Delimiter>(*it)));
                    it = items.erase(it);
                }
                // The delimiters between are gone from the stack.
                stack[size_t(openerAt)].next = closerAt;
                stack[size_t(closerAt)].previous = openerAt;
                items.insert(closerItem, Item(std::move(wrapped)));
                opener.count -= used;
                closer.count -= used;
                if (opener.count == 0) {
                    items.erase(openerItem);
                    unlink(openerAt);
                }
                if (closer.count == 0) {
                    const int next = stack[size_t(closerAt)].next;
                    items.erase(closerItem);
                    unlink(closerAt);
                    closerAt = next;
                }
                // Otherwise the same closer is looked at again with the markers it has left.
                continue;
            }
        }
        // No opener: later closers of this kind need not look below here.
        bottom = stack[size_t(closerAt)].previous;
        const int next = stack[size_t(closerAt)].next;
        if (!closer.canOpen)
            unlink(closerAt); // its markers stay as text
        closerAt = next;
    }
}

void flatten(const std::vector<Node>& nodes, InlineRun style, QList<InlineRun>& runs)
{
    for (const Node& node : nodes) {
        InlineRun run = style;
        switch (node.type) {
        case Node::Text:
        case Node::Code:
            run.text = node.text;
            run.code = run.code || node.type == Node::Code;
            if (!runs.isEmpty()) {
                InlineRun& last = runs.last();
                InlineRun lastStyle = last;
                lastStyle.text.clear();
                InlineRun thisStyle = run;
                thisStyle.text.clear();
                if (lastStyle == thisStyle) {
                    last.text += run.text;
                    break;
                }
            }
            if (!run.text.isEmpty())
                runs.append(run);
            break;
        case Node::Strong:
            run.strong = true;
            flatten(node.children, run, runs);
            break;
        case Node::Emphasis:
            run.emphasis = true;
            flatten(node.children, run, runs);
            break;
        case Node::Strikethrough:
            run.strikethrough = true;
            flatten(node.children, run, runs);
            break;
        case Node::Link:
            if (isOpenableLink(node.link))
                run.link = node.link;
            flatten(node.children, run, runs);
            break;
        }
    }
}

// Escapes the five characters that mean something in rich text; white space is kept by the
// pre-wrap style around the whole text.
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QList<InlineRun> parseInline(const QString& text)
{
    QList<InlineRun> runs;
    flatten(InlineParser(text).parse(), InlineRun{}, runs);
    return runs;
}

QString inlineMarkdown(const QString& text)
{
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    for (const InlineRun& run : parseInline(text)) {
        QString piece = escaped(run.text);
        if (run.code)
            piece = QStringLiteral("<code>") + piece + QStringLiteral("</code>");
        if (run.strikethrough)
            piece = QStringLiteral("<s>") + piece + QStringLiteral("</s>");
        if (run.emphasis)
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (run.strong)
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        if (!run.link.isEmpty())
            piece = QStringLiteral("<a href=\"") + escaped(QString::fromUtf8(run.link.toEncoded())) +
                    QStringLiteral("\">") + piece + QStringLiteral("</a>");
        html += piece;
    }
    html += QStringLiteral("</span>");
    return html;
}

bool isOpenableLink(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

} // namespace corvinta
