#include "resources-server/src/FolderCheck.h"

#include "resources-server/src/FileDigests.h"
#include "resources-server/src/LiveAnswers.h"

#include "updatemanager/release/ReleaseSignature.h"
#include "updatemanager/release/ReleaseStatement.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace Quorvel::Tools
{
namespace
{
bool IsInside(const fs::path& file, const fs::path& root)
{
    boost::system::error_code code;
    const fs::path real = fs::canonical(file, code);
    const fs::path realRoot = fs::canonical(root, code);
    if (code)
        return false;
    auto at = real.begin();
    for (const fs::path& part : realRoot)
        if (at == real.end() || *at++ != part)
            return false;
    return true;
}

// The first way the signed entry fails its statement; empty when it holds.
std::string StatementProblem(const LiveAnswer& answer, const EntryFacts& facts,
                             const std::vector<std::string>& publicKeys, std::time_t now)
{
    // Without keys there is nothing to check a signature against, as for an
    // updater built without them; the report says so.
    if (publicKeys.empty())
        return "";
    if (!facts.Signed())
        return "is not signed";
    if (!UpdateManager::IsSignedByAny(publicKeys, facts.statement, facts.signature))
        return "has a signature that is not valid for any of the public keys";
    const auto statement = UpdateManager::ParseStatement(facts.statement);
    if (!statement)
        return "has a statement that cannot be read";
    if (statement->sku != answer.sku || statement->type != answer.type ||
        statement->version != facts.version || statement->size != facts.size ||
        !boost::iequals(statement->sha256, facts.sha256))
        return "has a statement that does not match the entry";
    // The second form also binds where the answer lies and the link's name.
    const std::string linkName = facts.permalink.substr(facts.permalink.rfind('/') + 1);
    if (statement->format == 2 &&
        (statement->channel != answer.channel || statement->platform != answer.platform ||
         statement->fileName != linkName))
        return "has a statement for another channel, platform or file name";
    if (statement->expires <= now)
        return "has a statement that expired at " + UpdateManager::FormatUtcTime(statement->expires);
    return "";
}

// The first way the linked file fails the entry; empty when it holds.
std::string FileProblem(const ReleaseLayout& layout, const EntryFacts& facts)
{
    const auto file = InstallerOfLink(layout, facts.permalink);
    if (!file)
        return "links to " + facts.permalink + ", which names no installer path of the folder";
    boost::system::error_code code;
    if (!fs::is_regular_file(*file, code))
        return "links to " + file->string() + ", which is missing";
    if (!IsInside(*file, layout.Root()))
        return "links to " + file->string() + ", which lies outside the folder";
    FileDigests digests;
    if (!DigestFile(*file, digests))
        return "links to " + file->string() + ", which cannot be read";
    if (digests.size != facts.size)
        return "says " + std::to_string(facts.size) + " bytes, but " + file->string() + " has " +
               std::to_string(digests.size);
    if (!boost::iequals(digests.md5, facts.checksum))
        return "has an MD5 that is not that of " + file->string();
    if (facts.Signed() && !boost::iequals(digests.sha256, facts.sha256))
        return "has a SHA-256 that is not that of " + file->string();
    return "";
}
} // namespace

FolderReport VerifyFolder(const ReleaseLayout& layout, const std::vector<std::string>& publicKeys,
                          std::time_t now)
{
    FolderReport report;
    for (const LiveAnswer& answer : FindLiveAnswers(layout))
    {
        ++report.answers;
        const std::string name = fs::relative(answer.path, layout.Root()).generic_string();
        std::string json;
        std::string error;
        EntryFacts facts;
        if (!ReadLiveEntry(answer, json, facts, error))
        {
            report.problems.push_back(name + ": " + error);
            continue;
        }
        if (facts.sku != answer.sku)
            error = "names product " + facts.sku + ", not " + answer.sku;
        if (error.empty())
            error = FileProblem(layout, facts);
        if (error.empty())
            ++report.files;
        if (error.empty())
            error = StatementProblem(answer, facts, publicKeys, now);
        if (!error.empty())
            report.problems.push_back(name + ": the entry of " + facts.sku + " " + facts.version +
                                      " " + error);
    }
    return report;
}
} // namespace Quorvel::Tools
