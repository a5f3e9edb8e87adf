#pragma once

#include "updatemanager/release/ReleaseStatement.h"

#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
struct ProductDescription;

// The engine's judgement of a release before its download starts.
struct ReleaseVerdict
{
    bool allowed = true;
    // True when a trusted key signed a statement that matches the answer and
    // has not expired; the download must then have `sha256`.
    bool verified = false;
    std::string sha256;
    // Why the release is refused, or (allowed but not verified) why it could
    // not be verified; one line naming the check.
    std::string reason;
};

// Checks the release a description names against the trusted public keys at
// time `now`. With keys, a release is allowed only when verified. Without
// keys it is allowed unverified, except that a plain-HTTP download named by
// an answer that came over HTTPS is refused (only a verified release may
// leave TLS). Pure: any thread may call it.
ReleaseVerdict CheckRelease(const ProductDescription& description,
                            const std::vector<std::string>& publicKeys, UtcSeconds now);
} // namespace Quorvel::UpdateManager
