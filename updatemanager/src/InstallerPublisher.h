#pragma once

#include "platform/CodeSignature.h"

#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// The publishers an installer must be signed by, as the build lists them
// (UPDATER_WINDOWS_PUBLISHERS, split at ';'); empty: signatures are not
// checked.
std::vector<std::string> BuiltInPublishers();

// True when the system trusts `signature` and its signer is one of
// `allowed`: a subject name, compared without regard to letter case, or the
// SHA-256 thumbprint of the signer's certificate in hexadecimal digits of
// either case (blanks and colons between them ignored). A refusal is logged
// under `shownAs`, naming the check that failed. Any thread.
bool SignedByAllowedPublisher(const Platform::CodeSignature& signature,
                              const std::vector<std::string>& allowed, const std::string& shownAs);
} // namespace Quorvel::UpdateManager
