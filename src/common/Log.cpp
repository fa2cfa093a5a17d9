/*
 * Writes log text to standard output as UTF-8 lines, handing each to the sink first if one is set.
 * Both logging functions end in writeLine, where one mutex covers the sink call and the write;
 * replacing the sink takes the same mutex. Escaping is separate: writeLine changes nothing, so
 * callers pass outside text through loggable first.
 */
#include "Log.h"

#include <cstdio>
#include <mutex>

namespace corvinta {

namespace {
std::mutex g_outputMutex;
std::function<void(const QString&)> g_sink;

void writeLine(const QString& text)
{
    const QByteArray line = text.toUtf8();
    std::lock_guard lock(g_outputMutex);
    // The mutex is not recursive, so a sink must neither log nor call setLogSink.
    if (g_sink)
        g_sink(text);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
} // namespace

void logLine(QStringView component, const QString& text)
{
    writeLine(QStringLiteral("[") + component.toString() + QStringLiteral("] ") + text);
}

void logRaw(const QString& text)
{
    writeLine(text);
}

QString loggable(QStringView text, qsizetype maxCharacters)
{
    QString out;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested before the next character is taken, so with a limit of 3 "abc" stays whole and
        // "abcd" becomes "abc…".
        if (kept == maxCharacters) {
            out += u'\u2026';
            break;
        }
        ++kept;
        const char32_t c = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()
                               ? QChar::surrogateToUcs4(text[i], text[i + 1])
                               : text[i].unicode();
        // Copies both halves of a surrogate pair and skips the second, so the pair counts once.
        if (c > 0xFFFF) {
            out += text.mid(i, 2);
            ++i;
            continue;
        }
        switch (c) {
        // Doubled so that a typed backslash and n differ from an escaped newline.
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        default:
            // C0 and C1 controls, DEL, and the line and paragraph separators.
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
                out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
            else
                out += QChar(char16_t(c));
        }
    }
    return out;
}

void setLogSink(std::function<void(const QString&)> sink)
{
    std::lock_guard lock(g_outputMutex);
    g_sink = std::move(sink);
}

} // namespace corvinta
