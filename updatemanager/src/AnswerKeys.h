#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// The release and timestamp keys that an answer's keys statement adds to the
// compiled-in ones.
struct AnswerKeys
{
    std::vector<std::string> releaseKeys;
    std::vector<std::string> timestampKeys;
    uint64_t version = 0; // of the statement used; 0: none
    // Why a keys statement the answer carries is not used; "" when it is,
    // or when there is none. One log line.
    std::string problem;
};

// The keys of a keys statement (KeysStatement) and its signature: used only
// when the root key it names is one of `rootKeys` and signed it, it has not
// expired at `now`, and its version is not below `seenVersion`, the highest
// this user's updater has used. No root keys, or no statement: no keys.
// Pure: any thread may call it.
AnswerKeys KeysOfAnswer(const std::string& statement, const std::string& signature,
                        const std::vector<std::string>& rootKeys, uint64_t seenVersion,
                        std::time_t now);
} // namespace Quorvel::UpdateManager
