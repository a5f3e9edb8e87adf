#include "tests/support/Md5.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

namespace Quorvel::Testing
{
std::string Md5Of(const std::string& bytes)
{
    Poco::MD5Engine engine;
    engine.update(bytes.data(), bytes.size());
    return Poco::DigestEngine::digestToHex(engine.digest());
}
} // namespace Quorvel::Testing
