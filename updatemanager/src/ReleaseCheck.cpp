#include "updatemanager/src/ReleaseCheck.h"

#include "updatemanager/src/ProductDescription.h"
#include "updatemanager/release/ReleaseSignature.h"
#include "updatemanager/release/ReleaseStatement.h"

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

// The first field in which the signed statement and the answer differ, as
// "FIELD: signed X, answer Y"; "" when they agree.
std::string Difference(const ReleaseStatement& statement, const ProductDescription& description)
{
    auto differs = [](const char* field, const std::string& statement, const std::string& answer) {
        return std::string(field) + ": signed '" + statement + "', answer '" + answer + "'";
    };
    if (statement.sku != description.sku)
        return differs("SKU", statement.sku, description.sku);
    if (statement.type != description.type)
        return differs("type", statement.type, description.type);
    if (statement.version != description.latestVersion)
        return differs("version", statement.version, description.latestVersion);
    if (statement.size != description.size)
        return differs("size", std::to_string(statement.size), std::to_string(description.size));
    if (statement.sha256 != boost::algorithm::to_lower_copy(description.sha256))
        return differs("SHA-256", statement.sha256, description.sha256);
    return "";
}

ReleaseVerdict Verify(const ProductDescription& description,
                      const std::vector<std::string>& publicKeys, UtcSeconds now)
{
    if (description.signature.empty() || description.statement.empty())
        return Refused("the release of " + description.sku + " " + description.latestVersion +
                       " is not signed");
    if (!IsSignedByAny(publicKeys, description.statement, description.signature))
        return Refused("the signature of the release of " + description.sku + " " +
                       description.latestVersion + " is not valid for any trusted public key");
    const std::optional<ReleaseStatement> statement = ParseStatement(description.statement);
    if (!statement)
        return Refused("the signed statement of " + description.sku +
                       " is not in the form this updater reads");
    const std::string difference = Difference(*statement, description);
    if (!difference.empty())
        return Refused("the signed statement does not match the answer, " + difference);
    if (statement->expires <= now)
        return Refused("the signed statement of " + description.sku + " " +
                       description.latestVersion + " expired at " +
                       FormatUtcTime(statement->expires));
    ReleaseVerdict verdict;
    verdict.verified = true;
    verdict.sha256 = statement->sha256;
    return verdict;
}
} // namespace

ReleaseVerdict CheckRelease(const ProductDescription& description,
                            const std::vector<std::string>& publicKeys, UtcSeconds now)
{
    if (!publicKeys.empty())
        return Verify(description, publicKeys, now);
    // A download URL without a scheme is fetched over HTTP too.
    if (description.answerOverHttps && !boost::algorithm::istarts_with(description.url, "https://"))
        return Refused("the answer came over HTTPS but the download of " + description.sku +
                       " is not HTTPS and the release is not verified (no public key is built in)");
    ReleaseVerdict verdict;
    verdict.reason = "releases are not verified: this updater was built without UPDATER_PUBLIC_KEYS";
    return verdict;
}
} // namespace Quorvel::UpdateManager
