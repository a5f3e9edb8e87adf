#include "updatemanager/src/RunningDigest.h"

#include <Poco/Crypto/DigestEngine.h>
#include <Poco/DigestEngine.h>

#include <algorithm>
#include <fstream>

namespace Quorvel::UpdateManager
{
RunningDigest::RunningDigest(const std::string& algorithm)
    : engine(std::make_unique<Poco::Crypto::DigestEngine>(algorithm))
{
}

RunningDigest::~RunningDigest() = default;

void RunningDigest::Reset()
{
    engine->reset();
    size = 0;
}

void RunningDigest::Update(const char* data, size_t count)
{
    engine->update(data, count);
    size += static_cast<int64_t>(count);
}

bool RunningDigest::UpdateFromFile(const boost::filesystem::path& path, int64_t length)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    char buffer[65536];
    int64_t left = length;
    while (left > 0 && file)
    {
        file.read(buffer, static_cast<std::streamsize>(
                              std::min<int64_t>(left, static_cast<int64_t>(sizeof buffer))));
        const std::streamsize count = file.gcount();
        if (count <= 0)
            break;
        Update(buffer, static_cast<size_t>(count));
        left -= count;
    }
    return left == 0;
}

int64_t RunningDigest::Size() const
{
    return size;
}

std::string RunningDigest::Finish()
{
    // Poco's digest() also resets the engine, so the count goes back to zero with it.
    size = 0;
    return Poco::DigestEngine::digestToHex(engine->digest());
}
} // namespace Quorvel::UpdateManager
