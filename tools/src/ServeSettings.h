#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace Quorvel::Tools
{
// How `serve` runs; read by every server thread, never changed once serving.
struct ServeSettings
{
    boost::filesystem::path folder;  // canonical path of the release folder
    std::string host = "127.0.0.1";
    uint16_t port = 0;               // 0: any free port
    int threads = 256;  // a download holds its thread to the end
    std::string affinityField;       // request field naming the channel
    // PEM files; both empty serves plain HTTP, both given serves HTTPS.
    std::string tlsCertificate;      // the server's certificate, then its chain
    std::string tlsKey;              // its unencrypted private key
};
} // namespace Quorvel::Tools
