#pragma once

#include <ctime>
#include <string>

namespace Quorvel::Tools
{
class SigningKey;

struct TimestampOutcome
{
    int answers = 0;        // answer files rewritten
    int entries = 0;        // entries given a timestamp
    std::time_t expires = 0;
};

// Gives every signed entry of every answer a release folder holds (the
// default channel's and each channel's) a fresh timestamp: the
// TimestampStatement of its release statement, issued now and valid for
// `validSeconds`, signed by the timestamp key, as the members `timestamp`
// and `timestamp_signature`. Each answer is replaced whole by rename, so a
// reader sees the old or the new answer. Unsigned entries are left as they
// are. False with a one-line reason when an answer cannot be read or
// written; answers done before it keep their new timestamps.
class Timestamper
{
public:
    static bool StampFolder(const std::string& folder, const SigningKey& key,
                            std::time_t validSeconds, TimestampOutcome& outcome,
                            std::string& error);
};
} // namespace Quorvel::Tools
