#pragma once

#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// The public keys a release must be signed by: those of the UPDATER_PUBLIC_KEYS
// build setting, in its order; empty when the build has none (releases are
// then not verified). For the user-interface thread.
std::vector<std::string> TrustedPublicKeys();

// Test seam: until cleared, TrustedPublicKeys answers `keys` instead of the
// compiled-in list. Only test code calls these; nothing in the program reads
// keys from anywhere but the build settings.
void OverrideTrustedPublicKeys(const std::vector<std::string>& keys);
void ClearTrustedPublicKeys();
} // namespace Quorvel::UpdateManager
