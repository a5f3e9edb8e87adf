// The one UTF-8 rule that text conversion, the release-notes page and the
// publisher share: what it takes, what it refuses, and how it decodes.
#include "platform/Utf8.h"

#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
struct Case
{
    const char* name;
    std::string text;
};

TEST(Utf8, TakesTheShortestFormOfEveryScalarValue)
{
    const Case cases[] = {
        {"empty", ""},
        {"ASCII", "plain"},
        {"embedded NUL", std::string("a\0b", 3)},
        {"highest one byte", "\x7F"},
        {"lowest two bytes", "\xC2\x80"},
        {"highest two bytes", "\xDF\xBF"},
        {"lowest three bytes", "\xE0\xA0\x80"},
        {"below the surrogates", "\xED\x9F\xBF"},
        {"above the surrogates", "\xEE\x80\x80"},
        {"highest three bytes", "\xEF\xBF\xBF"},
        {"lowest four bytes", "\xF0\x90\x80\x80"},
        {"highest scalar value", "\xF4\x8F\xBF\xBF"},
        {"mixed text", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
    };
    for (const Case& test : cases)
        EXPECT_TRUE(Platform::IsValidUtf8(test.text)) << test.name;
}

TEST(Utf8, RefusesMalformedOverlongSurrogateAndTooLargeSequences)
{
    const Case cases[] = {
        {"Latin-1", "caf\xE9"},
        {"lone continuation byte", "\x80"},
        {"two-byte sequence cut short", "\xC3"},
        {"three-byte sequence cut short", "\xE2\x82"},
        {"cut short before more text", "\xE2\x80 "},
        {"bad second byte", "\xC3\x28"},
        {"bad third byte", "\xE2\x28\x9C"},
        {"overlong '/' in two bytes", "\xC0\xAF"},
        {"overlong U+007F in two bytes", "\xC1\xBF"},
        {"overlong '/' in three bytes", "\xE0\x80\xAF"},
        {"overlong U+07FF in three bytes", "\xE0\x9F\xBF"},
        {"overlong '/' in four bytes", "\xF0\x80\x80\xAF"},
        {"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF"},
        {"encoded high surrogate", "\xED\xA0\x80"},
        {"encoded low surrogate", "\xED\xBF\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"lead byte F5", "\xF5\x80\x80\x80"},
        {"five-byte form", "\xF8\x88\x80\x80\x80"},
        {"byte FF", "\xFF"},
    };
    for (const Case& test : cases)
    {
        EXPECT_FALSE(Platform::IsValidUtf8(test.text)) << test.name;
        EXPECT_FALSE(Platform::IsValidUtf8("ok" + test.text)) << test.name << " after text";
    }
}

TEST(Utf8, DecodesOneSequenceAndStaysPutOnABadOne)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC0\xAF";
    size_t position = 0;
    char32_t codePoint = 0;
    for (const char32_t expected : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'})
    {
        ASSERT_TRUE(Platform::DecodeUtf8(text, position, codePoint));
        EXPECT_EQ(codePoint, expected);
    }
    EXPECT_EQ(position, 10u);
    codePoint = U'x';
    EXPECT_FALSE(Platform::DecodeUtf8(text, position, codePoint));
    EXPECT_EQ(position, 10u);
    EXPECT_EQ(codePoint, U'x');
}

// Each boundary of the sequence lengths, encoded and read back.
TEST(Utf8, EncodesTheShortestFormThatDecodesBack)
{
    for (const char32_t codePoint : {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uD7FF',
                                     U'\uE000', U'\uFFFF', U'\U00010000', U'\U0010FFFF'})
    {
        std::string text;
        Platform::AppendUtf8(text, codePoint);
        size_t position = 0;
        char32_t decoded = U'x';
        ASSERT_TRUE(Platform::DecodeUtf8(text, position, decoded)) << uint32_t(codePoint);
        EXPECT_EQ(decoded, codePoint);
        EXPECT_EQ(position, text.size());
    }
    std::string euro;
    Platform::AppendUtf8(euro, U'\u20AC');
    EXPECT_EQ(euro, "\xE2\x82\xAC");
}
} // namespace
} // namespace Quorvel::Testing
