#include "platform/TextConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
TEST(TextConversion, ConvertsWellFormedUtf8ToUtf16)
{
    struct Case
    {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {"\xc3\xa9t\xc3\xa9", u"\u00e9t\u00e9"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xef\xbf\xbf", u"\uffff"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
        {"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& test : cases)
    {
        std::u16string out;
        ASSERT_TRUE(Platform::Utf8ToUtf16(test.utf8, out)) << test.utf8;
        EXPECT_EQ(out, test.utf16) << test.utf8;
    }
}

// The rule itself is tested in Utf8Test; here one text of each kind it
// refuses, and the output left as it was.
TEST(TextConversion, RefusesMalformedUtf8)
{
    const char* const cases[] = {
        "\x80",             // continuation without a lead
        "\xe2\x82",         // cut short
        "\xc0\xaf",         // overlong '/'
        "\xed\xa0\x80",     // encoded high surrogate
        "\xf4\x90\x80\x80", // above U+10FFFF
    };
    for (const char* text : cases)
    {
        std::u16string out = u"kept";
        EXPECT_FALSE(Platform::Utf8ToUtf16(std::string("ok") + text, out))
            << testing::PrintToString(text);
        EXPECT_EQ(out, u"kept");
    }
}

// Narrow text is UTF-8 on every system, Windows included (whose ANSI code
// page would lack most of these).
TEST(TextConversion, NarrowTextIsUtf8UpToTheFirstNul)
{
    struct Case
    {
        std::u16string utf16;
        std::string narrow;
    };
    const Case cases[] = {
        {u"", ""},
        {u"plain", "plain"},
        {u"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"},
        {u"\u20ac", "\xe2\x82\xac"},
        {u"\uffff", "\xef\xbf\xbf"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
        {std::u16string(u"a\0b", 3), "a"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Platform::NarrowFromUtf16(test.utf16), test.narrow)
            << testing::PrintToString(test.narrow);
}
TEST(TextConversion, NarrowTextEndsBeforeAUnitWithoutANarrowForm)
{
    EXPECT_EQ(Platform::NarrowFromUtf16(std::u16string(u"ab") + char16_t(0xD800) + u"cd"), "ab");
    EXPECT_EQ(Platform::NarrowFromUtf16(std::u16string(u"ab") + char16_t(0xDC00) + u"cd"), "ab");
    EXPECT_EQ(Platform::NarrowFromUtf16(std::u16string(u"ab") + char16_t(0xD800)), "ab");
    EXPECT_EQ(Platform::NarrowFromUtf16(std::u16string(u"ab\0cd", 5)), "ab");
}
} // namespace
} // namespace Quorvel::Testing
