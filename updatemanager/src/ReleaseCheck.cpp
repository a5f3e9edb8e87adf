#include "updatemanager/src/ReleaseCheck.h"

#include "updatemanager/src/ProductDescription.h"
#include "updatemanager/release/ReleaseSignature.h"
#include "updatemanager/release/ReleaseStatement.h"
#include "updatemanager/release/Version.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>

#include <optional>

namespace Quorvel::UpdateManager
{
namespace
{
ReleaseVerdict Refused(const std::string& reason)
{
    ReleaseVerdict verdict;
    verdict.allowed = false;
    verdict.reason = reason;
    return verdict;
}

std::string Differs(const char* field, const std::string& statement, const char* source,
                    const std::string& value)
{
    return std::string(field) + ": signed '" + statement + "', " + source + " '" + value + "'";
}

// The first field of a second statement in which it differs from the request,
// as "FIELD: signed X, asked for Y"; "" when they agree.
std::string RequestDifference(const ReleaseStatement& statement,
                              const ReleaseExpectations& expected)
{
    if (statement.format == 1)
        return "";
    if (!statement.channel.empty() && statement.channel != expected.channel)
        return Differs("channel", statement.channel, "asked for", expected.channel);
    if (statement.platform != expected.platform)
        return Differs("platform", statement.platform, "asked for", expected.platform);
    if (statement.fileName != expected.fileName)
        return Differs("file", statement.fileName, "link", expected.fileName);
    return "";
}

// The same against the answer and the product asked about.
std::string Difference(const ReleaseStatement& statement, const ProductDescription& description,
                       const ReleaseExpectations& expected)
{
    if (statement.sku != description.sku)
        return Differs("SKU", statement.sku, "answer", description.sku);
    if (statement.type != description.type)
        return Differs("type", statement.type, "answer", description.type);
    const std::string request = RequestDifference(statement, expected);
    if (!request.empty())
        return request;
    if (statement.version != description.latestVersion)
        return Differs("version", statement.version, "answer", description.latestVersion);
    if (statement.size != description.size)
        return Differs("size", std::to_string(statement.size), "answer",
                       std::to_string(description.size));
    if (statement.sha256 != boost::algorithm::to_lower_copy(description.sha256))
        return Differs("SHA-256", statement.sha256, "answer", description.sha256);
    return "";
}

// A second statement names its key; only that key may have signed it.
std::string SignatureProblem(const ProductDescription& description,
                             const ReleaseStatement& statement,
                             const ReleaseExpectations& expected)
{
    const std::string release = description.sku + " " + description.latestVersion;
    if (statement.format == 1 && !expected.acceptsStatement1)
        return "the release of " + release +
               " has a first-form statement, which this updater no longer accepts";
    const std::string key = statement.format == 1
                                ? ""
                                : KeyWithId(expected.publicKeys, statement.keyId);
    if (statement.format == 2 && key.empty())
        return "the release of " + release + " is signed by key " + statement.keyId +
               ", which this updater does not trust";
    const std::vector<std::string> keys =
        statement.format == 1 ? expected.publicKeys : std::vector<std::string>{key};
    if (!IsSignedByAny(keys, description.statement, description.signature))
        return "the signature of the release of " + release +
               " is not valid for any trusted public key";
    return "";
}

bool IsBelowMark(const ReleaseStatement& statement, const ReleaseExpectations& expected)
{
    return !expected.highWaterMark.empty() &&
           ParseVersion(statement.version) < ParseVersion(expected.highWaterMark);
}

ReleaseVerdict Verify(const ProductDescription& description, const ReleaseExpectations& expected)
{
    const std::string release = description.sku + " " + description.latestVersion;
    if (description.signature.empty() || description.statement.empty())
        return Refused("the release of " + release + " is not signed");
    const std::optional<ReleaseStatement> statement = ParseStatement(description.statement);
    if (!statement)
        return Refused("the signed statement of " + description.sku +
                       " is not in the form this updater reads");
    const std::string problem = SignatureProblem(description, *statement, expected);
    if (!problem.empty())
        return Refused(problem);
    const std::string difference = Difference(*statement, description, expected);
    if (!difference.empty())
        return Refused("the signed statement does not match the answer, " + difference);
    if (statement->expires <= expected.now)
        return Refused("the signed statement of " + release + " expired at " +
                       FormatUtcTime(statement->expires));
    if (IsBelowMark(*statement, expected) && !statement->downgrade)
        return Refused("the release of " + release + " is older than one already installed (" +
                       expected.highWaterMark + "); only a signed downgrade may go below it");
    ReleaseVerdict verdict;
    verdict.verified = true;
    verdict.sha256 = statement->sha256;
    verdict.downgrade = statement->downgrade;
    return verdict;
}
} // namespace

ReleaseVerdict CheckRelease(const ProductDescription& description,
                            const ReleaseExpectations& expected)
{
    if (!expected.publicKeys.empty() || expected.mustVerify)
        return Verify(description, expected);
    // A download URL without a scheme is fetched over HTTP too.
    if (description.answerOverHttps && !boost::algorithm::istarts_with(description.url, "https://"))
        return Refused("the answer came over HTTPS but the download of " + description.sku +
                       " is not HTTPS and the release is not verified (no public key is built in)");
    ReleaseVerdict verdict;
    verdict.reason = "releases are not verified: this updater was built without UPDATER_PUBLIC_KEYS";
    return verdict;
}
} // namespace Quorvel::UpdateManager
