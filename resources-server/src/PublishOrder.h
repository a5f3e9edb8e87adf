#pragma once

#include "platform/FileLock.h"

#include <boost/filesystem/path.hpp>

#include <string>

namespace Quorvel::Tools
{
// Keeps publishes into one folder in order: one at a time replaces an
// answer, and never with an older version than the answer names, so
// publishes that run at once leave the highest version live, whichever
// ends last.
class PublishOrder
{
public:
    // Waits (bounded) for the folder's lock, a hidden file the server never
    // serves. False with the reason in `error`.
    static bool Lock(const boost::filesystem::path& folder, Platform::ExclusiveFileLock& lock,
                     std::string& error);

    // False, with the reason, when the answer at `answerPath` names a higher
    // version than `version`; an answer that is missing or unreadable is
    // replaced.
    static bool IsNotOlder(const boost::filesystem::path& answerPath, const std::string& sku,
                           const std::string& version, std::string& error);
};
} // namespace Quorvel::Tools
