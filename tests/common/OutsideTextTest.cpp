#include "common/OutsideText.h"

#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
TEST(EscapeOutsideText, KeepsPrintableAsciiAndWritesEveryOtherByteAsHex)
{
    const struct
    {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"plain text 1.0", "plain text 1.0"},
        {"a\r\n[LOG] b", "a\\x0d\\x0a[LOG] b"},
        {"\x1b[2J\x07", "\\x1b[2J\\x07"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7f\x80\xff", "\\x7f\\x80\\xff"},
        {"caf\xc3\xa9", "caf\\xc3\\xa9"},
        {"say \"hi\" \\", "say \\\"hi\\\" \\\\"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeOutsideText(c.text), c.escaped) << c.escaped;
}

TEST(EscapeOutsideBlock, EveryLineOfTheBlockIsIndentedAndEscaped)
{
    const struct
    {
        std::string text;
        std::string block;
    } cases[] = {
        {"HTTP/1.1 500 Bad\r\nX: 1\r\n\r\n", "HTTP/1.1 500 Bad\n  X: 1\n  \n  "},
        {"one\n[LOG] forged\rtwo", "one\n  [LOG] forged\\x0dtwo"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeOutsideBlock(c.text), c.block) << c.block;
}
} // namespace
} // namespace Quorvel::Testing
