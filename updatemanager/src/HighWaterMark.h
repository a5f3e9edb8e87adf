#pragma once

#include "updatemanager/src/ProductKey.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace Quorvel::UpdateManager
{
// The highest version of a product that this user has installed from a
// channel, remembered between runs so that an older signed release cannot be
// replayed onto them. One small file per SKU, type and channel in `folder`
// (normally HighWaterFolder()), holding the version and a line feed, written
// whole or not at all. Only a build with trusted keys keeps these. Any
// thread; two processes recording the same product at once leave one of
// their versions, never a mixture.
class HighWaterMarks
{
public:
    explicit HighWaterMarks(boost::filesystem::path folder);

    // The remembered version; "" when none is (or the file is unreadable).
    std::string Read(const ProductKey& key, const std::string& channel) const;
    // Raises the mark to `version`, or with `downgrade` sets it there even
    // when lower. False with a log line when it cannot be written.
    bool Record(const ProductKey& key, const std::string& channel, const std::string& version,
                bool downgrade) const;
    // The file that holds the mark of one product and channel.
    boost::filesystem::path MarkPath(const ProductKey& key, const std::string& channel) const;

    // The highest version of a root-signed keys statement used (file
    // "keys-version"), which never goes down; 0 when none was.
    uint64_t ReadKeysVersion() const;
    bool RecordKeysVersion(uint64_t version) const;

private:
    boost::filesystem::path folder;
};

// "high-water" in the user's state folder (GetUserStateFolder); empty when
// there is no such folder.
boost::filesystem::path HighWaterFolder();
} // namespace Quorvel::UpdateManager
