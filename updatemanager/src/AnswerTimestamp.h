#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <ctime>
#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// How far this computer's clock may run behind the timestamp server's: a
// timestamp issued up to this long after `now` still counts. Its expiry
// gets no allowance, so a frozen answer is refused as soon as it lapses.
inline constexpr std::time_t ClockAllowanceSeconds = 300;

// Why an answer entry's timestamp (its `timestamp` and `timestamp_signature`
// members) does not vouch for the entry at `now`; "" when one of the
// timestamp keys signed a timestamp, naming the entry's own `statement` by
// its SHA-256, that is in force. The reason is one log line; a stale one says
// how old the timestamp is. Pure: any thread may call it.
std::string TimestampProblem(const boost::property_tree::ptree& entry,
                             const std::vector<std::string>& timestampKeys, std::time_t now);

// A span of seconds for a person: "2d 3h", "4h 10m", "5m 2s", "40s".
std::string AgeText(std::time_t seconds);
} // namespace Quorvel::UpdateManager
