// The depth-guarded JSON reader that the registry store and the engine's
// JSON files share: nesting within the limit reads, deeper nesting is refused
// before the recursive reader can run out of stack, and errors name the source.
#include "platform/JsonReader.h"

#include <boost/property_tree/json_parser.hpp>

#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
using boost::property_tree::json_parser_error;
using boost::property_tree::ptree;

std::string Nested(int levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

// The error text of reading `text`, or "" when it reads.
std::string ErrorOf(const std::string& text, int maximumNesting)
{
    ptree tree;
    try
    {
        Platform::ParseJsonText(text, "source.json", maximumNesting, tree);
        return "";
    }
    catch (const json_parser_error& error)
    {
        return error.what();
    }
}

TEST(JsonReader, ReadsADocumentAsThePropertyTreeReaderDoes)
{
    ptree tree;
    Platform::ParseJsonText(R"({"a": {"b": "1"}, "list": ["x", "y"]})", "source.json", 3, tree);
    EXPECT_EQ(tree.get<std::string>("a.b"), "1");
    EXPECT_EQ(tree.get_child("list").size(), 2u);
}

TEST(JsonReader, RefusesNestingDeeperThanTheLimitAtTheLineItGoesTooDeep)
{
    struct Case
    {
        const char* name;
        std::string text;
        int maximumNesting;
        std::string error; // "" when the text reads
    };
    const Case cases[] = {
        {"at the limit", Nested(5), 5, ""},
        {"one level deeper", Nested(6), 5, "source.json(1): nesting too deep"},
        {"objects count as arrays do", R"({"a": {"b": {"c": "1"}}})", 2,
         "source.json(1): nesting too deep"},
        {"far too deep for the stack", Nested(200000), 256, "source.json(1): nesting too deep"},
        {"line of the first bracket too deep", "[\n[\n[\n]]]", 2,
         "source.json(3): nesting too deep"},
        {"brackets inside a string", R"(["[[[[{{{{"])", 1, ""},
        {"an escaped quote does not end the string", R"(["\"[[[["])", 1, ""},
        {"closed levels free their place", "[[], [], [[]]]", 3, ""},
        // A backslash before a line end skips nothing, so the count of lines
        // stays right (the reader refuses such a string anyway).
        {"line count after a backslash at a line end", "[\n\"\\\n\"\n[[", 2,
         "source.json(4): nesting too deep"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ErrorOf(test.text, test.maximumNesting), test.error) << test.name;
}

TEST(JsonReader, ASyntaxErrorKeepsTheReadersTextWithTheSourceName)
{
    EXPECT_EQ(ErrorOf("{\"a\":\n}", 8), "source.json(2): expected value");
    EXPECT_EQ(ErrorOf("", 8), "source.json(1): expected value");
}
} // namespace
} // namespace Quorvel::Testing
