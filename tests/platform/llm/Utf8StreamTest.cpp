#include "Utf8Stream.h"

#include <gtest/gtest.h>

using corvinta::llm::Utf8Stream;

TEST(Utf8StreamTest, HoldsBackSplitCharacters)
{
    // "é" (2 bytes), "€" (3 bytes) and "😀" (4 bytes), cut at every byte.
    const std::string text = "a\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80!";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        Utf8Stream stream;
        QString joined = stream.push(std::string_view(text).substr(0, cut));
        joined += stream.push(std::string_view(text).substr(cut));
        joined += stream.finish();
        EXPECT_EQ(joined, QString::fromUtf8(text.data(), qsizetype(text.size()))) << cut;
    }
    Utf8Stream stream;
    EXPECT_EQ(stream.push("\xF0\x9F"), QString());
    EXPECT_EQ(stream.push("\x98"), QString());
    EXPECT_EQ(stream.push("\x80"), QStringLiteral("\U0001F600"));
    // A broken tail at the end still comes out (as a replacement character).
    EXPECT_EQ(stream.push("x\xE2\x82"), QStringLiteral("x"));
    EXPECT_FALSE(stream.finish().isEmpty());
}
