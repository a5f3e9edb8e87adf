// Raw connection bytes through the chunked decoder, handed over in pieces
// whose sizes the input's first bytes choose, read into a small buffer.
#include "updatemanager/src/ChunkedBody.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using Quorvel::UpdateManager::ChunkedBody;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int piece = 1 + data[0] % 64;
    const int readSize = 1 + data[1] % 32;
    const char* raw = reinterpret_cast<const char*>(data) + 2;
    const size_t rawSize = size - 2;
    size_t given = 0;
    ChunkedBody body([&](char* buffer, int wanted) {
        const size_t count = std::min({static_cast<size_t>(wanted), static_cast<size_t>(piece),
                                       rawSize - given});
        std::memcpy(buffer, raw + given, count);
        given += count;
        return static_cast<int>(count);
    });
    char out[32];
    size_t decoded = 0;
    bool ended = false;
    // Every call either decodes a byte or takes raw ones, so this is bounded.
    for (size_t calls = 0; calls < 4 * rawSize + 16; ++calls)
    {
        const int got = body.Read(out, readSize);
        if (got < 0 || got > readSize)
            std::abort();
        if (got == 0)
        {
            ended = true;
            break;
        }
        decoded += static_cast<size_t>(got);
    }
    // The body cannot hold more bytes than the connection sent.
    if (decoded > rawSize)
        std::abort();
    // A 0 from Read means the body ended, and State says why.
    if (ended && body.State() == ChunkedBody::Outcome::Open)
        std::abort();
    return 0;
}
