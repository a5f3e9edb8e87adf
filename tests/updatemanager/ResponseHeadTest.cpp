#include "updatemanager/src/ResponseHead.h"

#include <Poco/Net/HTTPResponse.h>

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using Fields = std::vector<std::pair<const char*, const char*>>;

struct HeadCase
{
    const char* name;
    int status;
    Fields fields;
    int64_t offset;  // the first byte the request asked for
    // Every field of the reading: what differs between the cases stands out.
    const char* read;
};

std::string Describe(const UpdateManager::ResponseHead& head)
{
    std::ostringstream text;
    if (head.redirect)
        text << "redirect to " << head.location;
    else
        text << (head.accepted ? "accepted" : "refused") << " length " << head.contentLength
             << " offset " << head.offset << " start " << head.rangeStart << " size "
             << head.resourceSize;
    if (!head.validator.empty())
        text << " validator " << head.validator;
    if (!head.badContentRange.empty())
        text << " bad range '" << head.badContentRange << "'";
    if (!head.badContentLength.empty())
        text << " bad length '" << head.badContentLength << "'";
    if (!head.extension.empty())
        text << " extension " << head.extension;
    return text.str();
}

class ResponseHeadReading : public ::testing::TestWithParam<HeadCase>
{
};

TEST_P(ResponseHeadReading, TellsWhatTheAnswerHolds)
{
    Poco::Net::HTTPResponse response(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(
        GetParam().status));
    for (const auto& [name, value] : GetParam().fields)
        response.set(name, value);

    const UpdateManager::ResponseHead head = UpdateManager::ReadResponseHead(response,
                                                                            GetParam().offset);

    EXPECT_EQ(head.status, GetParam().status);
    EXPECT_EQ(Describe(head), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    HttpTransfer, ResponseHeadReading,
    ::testing::Values(
        HeadCase{"WholeFile", 200, {{"Content-Length", "5000"}}, 0,
                 "accepted length 5000 offset 0 start -1 size 5000"},
        HeadCase{"NoLength", 200, {}, 0, "accepted length -1 offset 0 start -1 size -1"},
        HeadCase{"WholeFileForARangeResetsTheOffset", 200, {{"Content-Length", "30000"}}, 5000,
                 "accepted length 30000 offset 0 start -1 size 30000"},
        HeadCase{"Ranged", 206,
                 {{"Content-Length", "4000"}, {"Content-Range", "bytes 1000-4999/5000"}}, 1000,
                 "accepted length 4000 offset 1000 start 1000 size 5000"},
        HeadCase{"RangedOfUnknownSize", 206,
                 {{"Content-Length", "4000"}, {"Content-Range", "bytes 1000-4999/*"}}, 1000,
                 "accepted length 4000 offset 1000 start 1000 size -1"},
        HeadCase{"RangedUnreadable", 206, {{"Content-Length", "4000"}, {"Content-Range", "x"}},
                 1000, "accepted length 4000 offset 1000 start -1 size -1"},
        HeadCase{"RangedWithoutContentRange", 206, {{"Content-Length", "4000"}}, 1000,
                 "accepted length 4000 offset 1000 start -1 size -1"},
        // Extreme lengths: the body's end, offset + length, must be a byte
        // a 64-bit signed count can name.
        HeadCase{"TheLargestLengthFromTheStart", 200, {{"Content-Length", "9223372036854775807"}},
                 0,
                 "accepted length 9223372036854775807 offset 0 start -1 size 9223372036854775807"},
        HeadCase{"ARangeEndingAtTheLargestByte", 206,
                 {{"Content-Length", "9223372036854775806"},
                  {"Content-Range", "bytes 1-9223372036854775806/9223372036854775807"}},
                 1,
                 "accepted length 9223372036854775806 offset 1 start 1 size 9223372036854775807"},
        HeadCase{"ARangeEndingPastTheLargestByte", 206,
                 {{"Content-Length", "9223372036854775807"},
                  {"Content-Range", "bytes 1000-5999/6000"}},
                 1000,
                 "refused length -1 offset 1000 start 1000 size 6000 bad length "
                 "'9223372036854775807'"},
        HeadCase{"ATotalPastTheLargestNumber", 206,
                 {{"Content-Length", "5000"},
                  {"Content-Range", "bytes 1000-5999/9223372036854775808"}},
                 1000, "accepted length 5000 offset 1000 start -1 size -1"},
        HeadCase{"ARefusedAnswerPastTheLargestByte", 404,
                 {{"Content-Length", "9223372036854775807"}}, 5000,
                 "refused length -1 offset 5000 start -1 size -1 bad length "
                 "'9223372036854775807'"},
        HeadCase{"ANegativeLength", 200, {{"Content-Length", "-5"}}, 0,
                 "refused length -1 offset 0 start -1 size -1 bad length '-5'"},
        HeadCase{"CreatedCounts", 201, {{"Content-Length", "2"}}, 0,
                 "accepted length 2 offset 0 start -1 size -1"},
        HeadCase{"NotSatisfiableAtTheEndIsComplete", 416, {{"Content-Range", "bytes */5000"}},
                 5000, "accepted length 0 offset 5000 start -1 size 5000"},
        HeadCase{"NotSatisfiablePastTheEnd", 416, {{"Content-Range", "bytes */5000"}}, 6000,
                 "refused length -1000 offset 6000 start -1 size 5000"},
        HeadCase{"NotSatisfiableStarTotal", 416,
                 {{"Content-Length", "0"}, {"Content-Range", "bytes */*"}}, 6000,
                 "refused length 0 offset 6000 start -1 size -1 bad range 'bytes */*'"},
        HeadCase{"NotSatisfiableWithoutSlash", 416,
                 {{"Content-Length", "0"}, {"Content-Range", "bytes 0-10"}}, 6000,
                 "refused length 0 offset 6000 start -1 size -1"},
        HeadCase{"NotSatisfiableWithoutContentRange", 416, {{"Content-Length", "0"}}, 6000,
                 "refused length 0 offset 6000 start -1 size -1"},
        HeadCase{"NotFoundKeepsTheOffset", 404, {{"Content-Length", "9"}}, 5000,
                 "refused length 9 offset 5000 start -1 size -1"},
        HeadCase{"Redirect", 302, {{"Location", "/b"}, {"Content-Length", "6"}}, 5000,
                 "redirect to /b"},
        HeadCase{"PermanentRedirect", 308, {{"Location", "http://h/c"}}, 0,
                 "redirect to http://h/c"},
        HeadCase{"RedirectWithoutLocation", 302, {{"Content-Length", "6"}}, 0,
                 "refused length 6 offset 0 start -1 size -1"},
        HeadCase{"MultipleChoicesIsNoRedirect", 300, {{"Location", "/b"}}, 0,
                 "refused length -1 offset 0 start -1 size -1"},
        HeadCase{"StrongETag", 200,
                 {{"ETag", "\"e1\""}, {"Last-Modified", "Sat, 02 Jan 2027 10:00:00 GMT"}}, 0,
                 "accepted length -1 offset 0 start -1 size -1 validator \"e1\""},
        HeadCase{"WeakETagGivesWayToTheDate", 200,
                 {{"ETag", "W/\"e1\""}, {"Last-Modified", "Sat, 02 Jan 2027 10:00:00 GMT"}}, 0,
                 "accepted length -1 offset 0 start -1 size -1 validator "
                 "Sat, 02 Jan 2027 10:00:00 GMT"},
        HeadCase{"WeakETagAlone", 200, {{"ETag", "W/\"e1\""}}, 0,
                 "accepted length -1 offset 0 start -1 size -1"},
        HeadCase{"DispositionNamesTheExtension", 200,
                 {{"Content-Disposition", "attachment; filename=tool.zip"}}, 0,
                 "accepted length -1 offset 0 start -1 size -1 extension .zip"},
        HeadCase{"DispositionOfARefusedAnswerIgnored", 404,
                 {{"Content-Disposition", "attachment; filename=tool.zip"}}, 0,
                 "refused length -1 offset 0 start -1 size -1"}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace Quorvel::Testing
