// The chunked framing decoder against raw byte streams, fed in pieces of
// several sizes: the body it yields and how it says the body ended.
#include "updatemanager/src/ChunkedBody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Quorvel::Testing
{
namespace
{
using Outcome = UpdateManager::ChunkedBody::Outcome;

struct Decoded
{
    std::string body;
    // Stays Open unless Decode stores the decoder's final state; no row of the table below expects
    // Open.
    Outcome outcome = Outcome::Open;
};

// Decodes `raw` handed over at most `piece` bytes per source read.
Decoded Decode(const std::string& raw, size_t piece)
{
    size_t at = 0;
    UpdateManager::ChunkedBody chunked([&](char* buffer, int size) {
        const size_t count = std::min({raw.size() - at, piece, static_cast<size_t>(size)});
        std::memcpy(buffer, raw.data() + at, count);
        at += count;
        return static_cast<int>(count);
    });
    Decoded decoded;
    char out[7];
    for (int guard = 0; guard < 100000; ++guard)
    {
        const int count = chunked.Read(out, sizeof out);
        if (count == 0)
            break;
        decoded.body.append(out, static_cast<size_t>(count));
    }
    decoded.outcome = chunked.State();
    return decoded;
}

TEST(ChunkedBody, TellsACompleteBodyFromACutOrBrokenOne)
{
    // A broken stream still yields the data before the fault: with size 3 and "hello", "hel" comes
    // out and the "lo" found where a line end belongs makes it BadFraming. The size of sixteen
    // hexadecimal digits is 2^60, refused although it fits in 64 bits.
    const struct
    {
        const char* name;
        std::string raw;
        std::string body;
        Outcome outcome;
    } cases[] = {
        {"two chunks and the last", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world",
         Outcome::Complete},
        {"extensions, upper-case size, trailer", "A;name=v\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n",
         "0123456789", Outcome::Complete},
        {"bare line feeds", "3\nabc\n0\n\n", "abc", Outcome::Complete},
        {"no chunk at all", "", "", Outcome::Cut},
        {"cut inside a chunk", "5\r\nhel", "hel", Outcome::Cut},
        {"cut before the last chunk", "5\r\nhello\r\n", "hello", Outcome::Cut},
        {"cut inside a size line", "5\r\nhello\r\n1", "hello", Outcome::Cut},
        {"cut after the last chunk's size", "5\r\nhello\r\n0\r\n", "hello", Outcome::Cut},
        {"not hexadecimal", "zz\r\nhello\r\n0\r\n\r\n", "", Outcome::BadFraming},
        {"data longer than its size", "3\r\nhello\r\n0\r\n\r\n", "hel", Outcome::BadFraming},
        {"a size too large", "1000000000000000\r\n", "", Outcome::BadFraming},
        {"a size line without end", "5" + std::string(5000, ' '), "", Outcome::BadFraming},
    };
    // One-byte pieces separate each carriage return from its line feed; 100000 exceeds the longest
    // stream, leaving the decoder's own request as the limit.
    for (const auto& c : cases)
        for (size_t piece : {size_t(1), size_t(3), size_t(100000)})
        {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Decoded decoded = Decode(c.raw, piece);
            EXPECT_EQ(decoded.body, c.body);
            EXPECT_EQ(decoded.outcome, c.outcome);
        }
}

TEST(ChunkedBody, AFailingSourceMarkedCutEndsTheBody)
{
    UpdateManager::ChunkedBody chunked(
        [](char*, int) -> int { throw std::runtime_error("reset by peer"); });
    char out[8];
    EXPECT_THROW(chunked.Read(out, sizeof out), std::runtime_error);
    chunked.MarkCut();
    EXPECT_EQ(chunked.State(), Outcome::Cut);
    EXPECT_EQ(chunked.Read(out, sizeof out), 0);
}
} // namespace
} // namespace Quorvel::Testing
