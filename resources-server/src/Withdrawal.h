#pragma once

#include <ctime>
#include <string>

namespace Quorvel::Tools
{
struct WithdrawRequest
{
    std::string folder;
    std::string channel; // empty: the default channel
    std::string type = "soft";
    std::string sku;
    std::string version; // must be the live one
    std::string platform;
    std::time_t now = 0;
};

struct WithdrawOutcome
{
    std::string answerPath;
    std::string restoredVersion; // empty: no earlier release, the answer is gone
};

// Takes the live release of a SKU back: the answer is replaced (by rename) with
// the entry of the newest earlier release in the folder's history whose
// installer is still there, or removed when there is none, so that clients
// see the earlier release or, on a channel, the default channel's. The
// withdrawn entry leaves the history (a second withdraw goes further back);
// installers stay, since clients may be downloading them (prune removes
// them). Refused, changing nothing, when `version` is not the live release or
// the earlier release's signature has expired.
bool Withdraw(const WithdrawRequest& request, WithdrawOutcome& outcome, std::string& error);
} // namespace Quorvel::Tools
