// The URL rule itself is tested through the engine's UrlForLog
// (tests/updatemanager/HttpTextTest.cpp); here, URLs inside longer texts.
#include "common/UrlPassword.h"

#include <gtest/gtest.h>

using Quorvel::MaskUrlPasswordsInText;

namespace Quorvel::Testing
{
namespace
{
TEST(MaskUrlPasswordsInText, MasksEachUrlOfAMessageAndNothingElse)
{
    const struct
    {
        const char* text;
        const char* masked;
    } cases[] = {
        {"the resources server http://user:secret@host:1 could not be reached",
         "the resources server http://user:***@host:1 could not be reached"},
        {"Error connecting to 'https://a:b@h/p' and \"http://c:d@i\"",
         "Error connecting to 'https://a:***@h/p' and \"http://c:***@i\""},
        {"(http://u:p@h)", "(http://u:***@h)"},
        {"user:pw in words is no URL", "user:pw in words is no URL"},
        {"http://host:80/a@b stays", "http://host:80/a@b stays"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskUrlPasswordsInText(c.text), c.masked) << c.text;
}
} // namespace
} // namespace Quorvel::Testing
