// The narrow text of the Linux build is UTF-8 (windows/ tests the ANSI code
// page of the Windows build).

#include "platform/TextConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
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
} // namespace
} // namespace Quorvel::Testing
