#include "updatemanager/src/InstallerPublisher.h"

#include "common/BuildSettings.h"
#include "common/CLog.h"
#include "common/LogCategories.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>

#include <algorithm>
#include <cctype>

namespace Quorvel::UpdateManager
{
namespace
{
// A thumbprint as certificate viewers show it ("AB:CD ..." or "abcd..."):
// its hexadecimal digits in lower case, or empty when it is not one.
std::string Thumbprint(const std::string& text)
{
    std::string digits;
    for (const char c : text)
    {
        if (c == ':' || c == ' ')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return digits.size() == 64 ? digits : std::string();
}

bool Names(const std::string& publisher, const Platform::CodeSignature& signature)
{
    const std::string thumbprint = Thumbprint(publisher);
    if (!thumbprint.empty() && thumbprint == signature.thumbprint)
        return true;
    return !signature.subject.empty() && boost::algorithm::iequals(publisher, signature.subject);
}
} // namespace

std::vector<std::string> BuiltInPublishers()
{
    // A CMake list; an empty entry names nobody.
    std::vector<std::string> publishers;
    const std::string compiled = BuildSettings::WindowsPublishers;
    boost::algorithm::split(publishers, compiled, [](char c) { return c == ';'; });
    publishers.erase(std::remove(publishers.begin(), publishers.end(), std::string()), publishers.end());
    return publishers;
}

bool SignedByAllowedPublisher(const Platform::CodeSignature& signature,
                              const std::vector<std::string>& allowed, const std::string& shownAs)
{
    const char* const Category = LogCategories::Install;
    if (!signature.trusted)
    {
        QUORVEL_LOG(Category, LogError,
                    shownAs << " is not run: the system does not trust its code signature ("
                            << signature.problem << ")");
        return false;
    }
    for (const std::string& publisher : allowed)
        if (Names(publisher, signature))
            return true;
    QUORVEL_LOG(Category, LogError,
                shownAs << " is not run: it is signed by '" << signature.subject << "' (SHA-256 "
                        << signature.thumbprint << "), who is not an allowed publisher");
    return false;
}
} // namespace Quorvel::UpdateManager
