#pragma once

#include "resources-server/src/ReleaseControlSettings.h"
#include "updatemanager/release/ReleaseStatement.h"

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
    int threads = 256;  // a TLS download holds its thread to the end
    // Event loops that take connections and answer what needs no thread; 0:
    // one for each processor the process may run on.
    int loops = 0;
    std::string affinityField;       // request field naming the channel
    // A request head must arrive whole within this many seconds; a
    // connection may be idle as long between requests.
    int headTimeoutSeconds = 10;
    // Each part of an answer (64 KiB at most) must be taken by the client
    // within this many seconds, or the connection is cut.
    int sendTimeoutSeconds = 20;
    // PEM files; both empty serves plain HTTP, both given serves HTTPS.
    std::string tlsCertificate;      // the server's certificate, then its chain
    std::string tlsKey;              // its unencrypted private key
    // The timestamp key file; empty: answers are served as stored. Given,
    // the server renews the folder's timestamps, each valid this long.
    std::string timestampKey;
    UpdateManager::UtcSeconds timestampValidSeconds = 86400;
    // Outcome reports; an empty file: none are taken.
    ReportInboxSettings reports;
    DashboardSettings dashboard;
};
} // namespace Quorvel::Tools
