#pragma once

#include <ctime>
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
    // A verified statement that allows its version to stand below the
    // high-water mark.
    bool downgrade = false;
    // Why the release is refused, or (allowed but not verified) why it could
    // not be verified; one line naming the check.
    std::string reason;
};

// What the updater asked for and what it remembers, against which a signed
// statement is held.
struct ReleaseExpectations
{
    std::vector<std::string> publicKeys; // the release keys trusted now
    // Releases must be verified even when no release key is trusted now (a
    // build with root keys whose answer carries no usable keys statement).
    bool mustVerify = false;
    std::string channel;                 // the channel asked for; empty: the default one
    std::string platform;                // the platform word of the request
    std::string fileName;                // the name the download is stored and run under
    bool acceptsStatement1 = false;      // a statement without the fields above
    std::string highWaterMark;           // highest version installed; empty: none
    std::time_t now = 0;
};

// Checks the release a description names. With keys, a release is allowed
// only when verified: signed by the trusted key the statement names, every
// field equal to what was asked for and what the answer says, not expired,
// and not below the high-water mark unless the statement is a downgrade.
// The default channel's statement is accepted for any channel asked for,
// since a server answers from the default channel when the asked one has no
// release. Without keys a release is allowed unverified, except that a
// plain-HTTP download named by an answer that came over HTTPS is refused
// (only a verified release may leave TLS). Pure: any thread may call it.
ReleaseVerdict CheckRelease(const ProductDescription& description,
                            const ReleaseExpectations& expected);
} // namespace Quorvel::UpdateManager
