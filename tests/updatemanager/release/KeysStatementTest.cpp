// The root-signed keys statement's text form: written and read back alike,
// anything else refused.

#include "updatemanager/release/KeysStatement.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

const std::string First = std::string(64, '1');
const std::string Second = std::string(64, '2');
const std::string Online = std::string(64, '3');
const std::string Text = "quorvel-keys-1\n"
                         "version 12\n"
                         "issued 2026-12-31T00:00:00Z\n"
                         "expires 2027-12-31T00:00:00Z\n"
                         "release " + First + "\n"
                         "release " + Second + "\n"
                         "timestamp " + Online + "\n"
                         "root 0123456789abcdef\n";

std::string Changed(const std::string& from, const std::string& to)
{
    std::string text = Text;
    return text.replace(text.find(from), from.size(), to);
}

TEST(KeysStatement, IsWrittenInTheDocumentedFormAndReadBack)
{
    KeysStatement statement;
    statement.version = 12;
    statement.issued = 1798675200;
    statement.expires = 1830211200;
    statement.releaseKeys = {First, Second};
    statement.timestampKeys = {Online};
    statement.rootKeyId = "0123456789abcdef";
    EXPECT_EQ(FormatKeysStatement(statement), Text);
    const auto read = ParseKeysStatement(Text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->version, 12u);
    EXPECT_EQ(read->releaseKeys, (std::vector<std::string>{First, Second}));
    EXPECT_EQ(read->timestampKeys, std::vector<std::string>{Online});
    EXPECT_EQ(read->expires, 1830211200);
    EXPECT_TRUE(ParseKeysStatement(Changed("timestamp " + Online + "\n", ""))) << "no timestamp key";
}

TEST(KeysStatement, AnyOtherTextIsRefused)
{
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"no release key", Changed("release " + First + "\nrelease " + Second + "\n", "")},
        {"a timestamp key before a release key",
         Changed("release " + Second + "\ntimestamp " + Online + "\n",
                 "timestamp " + Online + "\nrelease " + Second + "\n")},
        {"version 0", Changed("version 12", "version 0")},
        {"leading zero in the version", Changed("version 12", "version 012")},
        {"a short key", Changed("release " + First, "release " + First.substr(1))},
        {"an upper-case key", Changed("release " + First, "release " + std::string(64, 'A'))},
        {"no root line", Changed("root 0123456789abcdef\n", "")},
        {"text after the end", Text + "x"},
        {"another heading", Changed("keys-1", "keys-2")},
    };
    for (const auto& refused : cases)
        EXPECT_FALSE(ParseKeysStatement(refused.text)) << refused.name;
}
} // namespace
} // namespace Quorvel::Testing
