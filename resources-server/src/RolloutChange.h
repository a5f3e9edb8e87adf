#pragma once

#include <string>

namespace Quorvel::Tools
{
// A whole percent from 0 to 100, as --rollout and --percent take it.
bool ParsePercent(const std::string& text, int& percent);

struct RolloutRequest
{
    std::string folder;
    std::string channel; // empty: the default channel
    std::string type = "soft";
    std::string sku;
    std::string platform;
    int share = 100;     // percent of installations
    bool halt = false;   // the share is 0 because installs failed
    std::string version; // when set, only if this is the live release
};

struct RolloutOutcome
{
    std::string answerPath;
    std::string version;
    int previousShare = 100;
};

// Sets the rollout share of the live release of one SKU and channel, and
// with `halt` marks it halted (any other change resumes it). The answer is
// rewritten by rename with nothing else changed, so a client reads the old
// or the new share. False, changing nothing, when there is no live release
// or it is not `version`.
bool ChangeRollout(const RolloutRequest& request, RolloutOutcome& outcome, std::string& error);
} // namespace Quorvel::Tools
