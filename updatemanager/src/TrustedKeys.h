#pragma once

#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// What a trusted key may sign: releases (UPDATER_PUBLIC_KEYS), timestamps of
// answers (UPDATER_TIMESTAMP_KEYS), or keys statements naming the other two
// (UPDATER_ROOT_KEYS).
enum class KeyRole
{
    Release,
    Timestamp,
    Root,
};

// The keys of a role compiled into the build, in the setting's order; empty
// when the build has none. For the user-interface thread.
std::vector<std::string> TrustedKeys(KeyRole role);
// The compiled-in release keys.
std::vector<std::string> TrustedPublicKeys();
// Whether releases must be verified: the build has release or root keys.
bool VerifiesReleases();

// Test seam: until cleared, TrustedKeys answers `keys` instead of the
// compiled-in list of the role. Only test code calls these; nothing in the
// program reads keys from anywhere but the build settings (and keys
// statements signed by a root key).
void OverrideTrustedKeys(KeyRole role, const std::vector<std::string>& keys);
void OverrideTrustedPublicKeys(const std::vector<std::string>& keys);
// Clears the overrides of every role.
void ClearTrustedPublicKeys();
} // namespace Quorvel::UpdateManager
