// The inline Markdown of hostile lines, as a meeting file may hold them in its notes: 80 KB of
// emphasis markers in several patterns, thousands of nested or unclosed brackets, backticks.
// Prints the time of one parse of each line (the renderer parses on the GUI thread).
//   build/bench/ui/bench_markdown_inline [kilobytes]
#include "MarkdownInlineParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <utility>
#include <vector>

using namespace corvinta;

namespace {

QString filled(const QString& piece, qsizetype characters)
{
    QString out;
    out.reserve(characters + piece.size());
    while (out.size() < characters)
        out += piece;
    return out;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const qsizetype size = (argc > 1 ? std::atoi(argv[1]) : 80) * 1024;
    const QString address = QStringLiteral("https://a.example/");
    const qsizetype nested = size / (2 + address.size() + 3);
    QString links = QString(nested, u'[') + u'x';
    for (qsizetype i = 0; i < nested; ++i)
        links += QStringLiteral("](") + address + u')';
    const std::vector<std::pair<const char*, QString>> lines{
        {"stars", QString(size, u'*')},
        {"openers", filled(QStringLiteral("*a "), size)},
        {"closers", filled(QStringLiteral("a* "), size)},
        {"mixed closers", filled(QStringLiteral("a_* "), size)},
        {"pairs", filled(QStringLiteral("*a*a"), size)},
        {"nested emphasis",
         filled(QStringLiteral("*a "), size / 2) + u'b' + filled(QStringLiteral(" c*"), size / 2)},
        {"nested links", links},
        {"open brackets", QString(size, u'[')},
        {"brackets", filled(QStringLiteral("[a]"), size)},
        {"unclosed addresses", filled(QStringLiteral("[a](<b"), size)},
        {"backticks", filled(QStringLiteral("` a`` "), size)},
    };
    for (const auto& [name, line] : lines) {
        QElapsedTimer timer;
        timer.start();
        const QList<InlineRun> runs = parseInline(line);
        const double ms = timer.nsecsElapsed() / 1e6;
        std::printf("%-20s %7lld characters: %8.2f ms (%lld runs; goal < 100 ms)\n", name,
                    static_cast<long long>(line.size()), ms, static_cast<long long>(runs.size()));
    }
    return 0;
}
