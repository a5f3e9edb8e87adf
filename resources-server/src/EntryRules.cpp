#include "resources-server/src/EntryRules.h"

#include "resources-server/src/BaseUrl.h"

#include "updatemanager/release/Rollout.h"
#include "updatemanager/release/Version.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>

namespace Quorvel::Tools
{
namespace
{
bool IsHex(const std::string& text, size_t length, bool lowerOnly)
{
    const char* digits = lowerOnly ? "0123456789abcdef" : "0123456789abcdefABCDEF";
    return text.size() == length && text.find_first_not_of(digits) == std::string::npos;
}

// The first rule of the entry that `facts` breaks; empty when none.
std::string BrokenRule(const EntryFacts& facts)
{
    std::string urlError;
    if (facts.sku.empty())
        return "the entry has no product_sku";
    if (!IsPublishableVersion(facts.version))
        return "version '" + facts.version + "' is not two to four numbers up to 65535";
    if (!CheckBaseUrl(facts.permalink, urlError))
        return "permalink '" + facts.permalink + "' is not http:// or https:// with a host";
    if (facts.size < 1)
        return "the entry has no size of at least one byte";
    if (!IsHex(facts.checksum, 32, false))
        return "checksum '" + facts.checksum + "' is not 32 hexadecimal digits";
    if (!facts.Signed())
        return "";
    if (!IsHex(facts.sha256, 64, false))
        return "a signed entry's sha256 '" + facts.sha256 + "' is not 64 hexadecimal digits";
    if (facts.statement.rfind("quorvel-release-statement-1\n", 0) != 0 &&
        facts.statement.rfind("quorvel-release-statement-2\n", 0) != 0)
        return "the statement is not a release statement";
    if (!IsHex(facts.signature, 128, true))
        return "the signature is not 128 lower-case hexadecimal digits";
    return "";
}
} // namespace

bool IsPublishableVersion(const std::string& version)
{
    size_t parts = 0;
    size_t start = 0;
    while (true)
    {
        const size_t dot = version.find('.', start);
        const std::string part = version.substr(start, dot == std::string::npos ? dot : dot - start);
        if (part.empty() || part.size() > 5 ||
            part.find_first_not_of("0123456789") != std::string::npos || std::stol(part) > 65535)
            return false;
        ++parts;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts >= 2 && parts <= 4 && Quorvel::UpdateManager::ParseVersion(version) != 0;
}

bool ReadEntryFacts(const std::string& json, EntryFacts& facts, std::string& error)
{
    boost::property_tree::ptree entry;
    try
    {
        std::istringstream text(json);
        boost::property_tree::read_json(text, entry);
        facts.sku = entry.get<std::string>("product_sku", "");
        facts.version = entry.get<std::string>("version", "");
        facts.permalink = entry.get<std::string>("permalink", "");
        facts.size = entry.get<int64_t>("size", -1);
        facts.checksum = entry.get<std::string>("checksum", "");
        facts.sha256 = entry.get<std::string>("sha256", "");
        facts.statement = entry.get<std::string>("statement", "");
        facts.signature = entry.get<std::string>("signature", "");
        facts.rolloutShare = UpdateManager::ReadRolloutShare(entry);
        facts.rolloutHalted = UpdateManager::IsRolloutHalted(entry);
    }
    catch (const boost::property_tree::ptree_error& failure)
    {
        error = std::string("the entry cannot be read: ") + failure.what();
        return false;
    }
    error = BrokenRule(facts);
    return error.empty();
}
} // namespace Quorvel::Tools
