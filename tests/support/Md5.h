#pragma once

#include <string>

namespace Quorvel::Testing
{
// The MD5 digest of `bytes` as lower-case hex, by Poco's own engine: a
// reference beside the OpenSSL-backed digest the engine computes.
std::string Md5Of(const std::string& bytes);
} // namespace Quorvel::Testing
