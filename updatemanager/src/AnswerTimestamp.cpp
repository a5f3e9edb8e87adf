#include "updatemanager/src/AnswerTimestamp.h"

#include "updatemanager/release/ReleaseSignature.h"
#include "updatemanager/release/ReleaseStatement.h"
#include "updatemanager/release/TimestampStatement.h"

#include <boost/property_tree/ptree.hpp>

#include <optional>

namespace Quorvel::UpdateManager
{
std::string AgeText(std::time_t seconds)
{
    const long long s = static_cast<long long>(seconds < 0 ? 0 : seconds);
    auto two = [](long long big, const char* bigUnit, long long small, const char* smallUnit) {
        return std::to_string(big) + bigUnit + " " + std::to_string(small) + smallUnit;
    };
    if (s >= 86400)
        return two(s / 86400, "d", s % 86400 / 3600, "h");
    if (s >= 3600)
        return two(s / 3600, "h", s % 3600 / 60, "m");
    if (s >= 60)
        return two(s / 60, "m", s % 60, "s");
    return std::to_string(s) + "s";
}

std::string TimestampProblem(const boost::property_tree::ptree& entry,
                             const std::vector<std::string>& timestampKeys, std::time_t now)
{
    const std::string sku = entry.get<std::string>("product_sku", "");
    const std::string text = entry.get<std::string>("timestamp", "");
    const std::string signature = entry.get<std::string>("timestamp_signature", "");
    const std::string answer = "the answer for " + sku;
    if (text.empty() || signature.empty())
        return answer + " carries no timestamp";
    const std::optional<TimestampStatement> timestamp = ParseTimestamp(text);
    if (!timestamp)
        return "the timestamp of " + answer + " is not in the form this updater reads";
    const std::string key = KeyWithId(timestampKeys, timestamp->keyId);
    if (key.empty() || !IsSignedByAny({key}, text, signature))
        return "the timestamp of " + answer + " is not signed by a trusted timestamp key";
    if (timestamp->release != Sha256Text(entry.get<std::string>("statement", "")))
        return "the timestamp of " + answer + " names another release statement";
    if (timestamp->issued > now + ClockAllowanceSeconds)
        return "the timestamp of " + answer + " was issued in the future, at " +
               FormatUtcTime(timestamp->issued) + " (this computer's clock may be wrong)";
    if (timestamp->expires <= now)
        return answer + " is stale: its timestamp was issued " +
               AgeText(now - timestamp->issued) + " ago and expired at " +
               FormatUtcTime(timestamp->expires);
    return "";
}
} // namespace Quorvel::UpdateManager
