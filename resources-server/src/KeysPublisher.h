#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace Quorvel::Tools
{
struct KeysRequest
{
    std::string folder;                     // the release folder
    std::string rootKey;                    // the root private key file
    std::vector<std::string> releaseKeys;   // public keys, at least one
    std::vector<std::string> timestampKeys; // public keys, may be none
    std::time_t expires = 0;
    uint64_t version = 0; // 0: one above the folder's current statement
};

struct KeysOutcome
{
    uint64_t version = 0;
    std::string path; // the folder's keys file
    int answers = 0;  // answers that now carry the statement
    int entries = 0;
};

// The root key's word on which release and timestamp keys updaters are to
// trust: a KeysStatement signed by the root key, kept in the release folder's
// keys file and carried by every entry of every answer (members `keys` and
// `keys_signature`), so any answer a client gets brings it. Its version
// only goes up. `publish` copies the folder's current statement into each
// new entry.
class KeysPublisher
{
public:
    static constexpr const char* FileName = "keys.json";

    // False with a one-line reason; the folder is unchanged when the request
    // is refused.
    static bool Publish(const KeysRequest& request, KeysOutcome& outcome, std::string& error);
    // The folder's current statement and signature; false when it has none.
    static bool ReadCurrent(const std::string& folder, std::string& statement,
                            std::string& signature);
};
} // namespace Quorvel::Tools
