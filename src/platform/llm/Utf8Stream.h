#pragma once
// Joins the byte pieces of generated tokens into text: a token may end in the middle of a
// multi-byte UTF-8 character, so the incomplete tail waits for the next piece.
#include <QString>
#include <string>
#include <string_view>

namespace corvinta::llm {

class Utf8Stream
{
public:
    // Adds bytes and returns the text that is complete so far (possibly empty).
    QString push(std::string_view bytes)
    {
        m_pending.append(bytes);
        const size_t complete = m_pending.size() - incompleteTail(m_pending);
        QString text = QString::fromUtf8(m_pending.data(), qsizetype(complete));
        m_pending.erase(0, complete);
        return text;
    }

    // What is left at the end (an invalid tail becomes replacement characters).
    QString finish()
    {
        QString text = QString::fromUtf8(m_pending.data(), qsizetype(m_pending.size()));
        m_pending.clear();
        return text;
    }

    // Bytes at the end of `bytes` that start a character not yet complete.
    static size_t incompleteTail(std::string_view bytes)
    {
        const size_t n = bytes.size();
        for (size_t back = 1; back <= 3 && back <= n; ++back) {
            const auto c = static_cast<unsigned char>(bytes[n - back]);
            if ((c & 0xC0) == 0x80)
                continue; // continuation byte: look further back
            size_t length = 1;
            if ((c & 0xE0) == 0xC0)
                length = 2;
            else if ((c & 0xF0) == 0xE0)
                length = 3;
            else if ((c & 0xF8) == 0xF0)
                length = 4;
            return length > back ? back : 0;
        }
        return 0;
    }

private:
    std::string m_pending;
};

} // namespace corvinta::llm
