#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <optional>
#include <string>

namespace Quorvel::UpdateManager
{
// A staged rollout: the share of installations (a whole percent) that an
// answer entry's release is offered to, under "rollout"; without the key,
// everyone. "rollout_halted": true says the share was set to 0 because too
// many installs of the release failed. Neither is part of the signed
// statement: the share changes while the release does not, and a share can
// only keep a signed release from someone, never offer them another one.
inline constexpr char RolloutKey[] = "rollout";
inline constexpr char RolloutHaltedKey[] = "rollout_halted";
inline constexpr int FullRollout = 100;

// A whole percent from 0 to 100 in digits, as the entry, publish --rollout
// and rollout --percent give it; nothing for any other text.
std::optional<int> ParseRolloutShare(const std::string& text);

// An installation id as the updater draws it: 32 lower-case hexadecimal digits.
bool IsInstallationId(const std::string& text);

// The entry's share, 0 to 100. A value that is not a whole number from 0 to
// 100 counts as 0: the publisher meant to limit the release.
int ReadRolloutShare(const boost::property_tree::ptree& entry);
bool IsRolloutHalted(const boost::property_tree::ptree& entry);

// Where an installation stands in the rollout of one release: a number in
// [0, 100) drawn from the SHA-256 of the id, SKU and version, so the same id
// gets the same place for one release and an unrelated one for the next.
double RolloutPosition(const std::string& installationId, const std::string& sku,
                       const std::string& version);
// True when the release reaches the installation at this share. Raising the
// share keeps everyone it reached. Without an id only a full share reaches.
bool IsInRollout(const std::string& installationId, const std::string& sku,
                 const std::string& version, int share);
} // namespace Quorvel::UpdateManager
