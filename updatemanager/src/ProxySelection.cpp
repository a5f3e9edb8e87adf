#include "updatemanager/src/ProxySelection.h"

#include "updatemanager/src/HttpText.h"

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/URI.h>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>

#include <vector>

namespace Quorvel::UpdateManager
{
namespace
{
// curl's port for a proxy URL without one.
constexpr uint16_t DefaultProxyPort = 1080;

// The first of `names` with a value, and that value; both "" when none has.
std::pair<std::string, std::string> FirstSet(const std::vector<std::string>& names,
                                             const EnvironmentLookup& lookup)
{
    for (const std::string& name : names)
        if (std::string value = lookup(name); !value.empty())
            return {name, value};
    return {"", ""};
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// A name without its trailing dot and in lower case; an address without brackets.
std::string Normalised(std::string name)
{
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return boost::algorithm::to_lower_copy(name);
}

bool MatchesAddress(const Poco::Net::IPAddress& host, std::string entry)
{
    unsigned bits = 0;
    bool masked = false;
    if (const size_t slash = entry.find('/'); slash != std::string::npos)
    {
        const std::string digits = entry.substr(slash + 1);
        if (digits.empty() || digits.size() > 3 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        bits = static_cast<unsigned>(std::stoul(digits));
        masked = true;
        entry = entry.substr(0, slash);
    }
    Poco::Net::IPAddress network;
    if (!Poco::Net::IPAddress::tryParse(Normalised(entry), network) ||
        network.family() != host.family())
        return false;
    if (!masked)
        return network == host;
    if (bits > static_cast<unsigned>(network.length()) * 8)
        return false;
    const Poco::Net::IPAddress mask(bits, network.family());
    return (network & mask) == (host & mask);
}

bool MatchesName(const std::string& host, const std::string& entry)
{
    std::string name = Normalised(entry);
    if (!name.empty() && name.front() == '.')
        name.erase(0, 1);
    if (name.empty())
        return false;
    return host == name || boost::algorithm::ends_with(host, "." + name);
}

ProxyChoice ParseProxy(const std::string& variable, const std::string& value)
{
    ProxyChoice choice;
    choice.variable = variable;
    const std::string text = Trimmed(value);
    const std::string url = text.find("://") == std::string::npos ? "http://" + text : text;
    const std::string forLog = variable + "=" + UrlForLog(text);
    try
    {
        const Poco::URI uri(url);
        if (!boost::algorithm::iequals(uri.getScheme(), "http"))
        {
            choice.error = forLog + ": only http:// proxies are supported";
            return choice;
        }
        if (uri.getHost().empty())
        {
            choice.error = forLog + ": the proxy URL names no host";
            return choice;
        }
        const Credentials credentials = CredentialsOf(uri);
        choice.host = uri.getHost();
        choice.port = uri.getSpecifiedPort() != 0 ? uri.getSpecifiedPort() : DefaultProxyPort;
        choice.user = credentials.user;
        choice.password = credentials.password;
    }
    catch (const Poco::Exception& error)
    {
        // The parser's message may quote the password; only its kind is told.
        choice.error = forLog + ": the proxy URL cannot be read (" + error.name() + ")";
    }
    return choice;
}
} // namespace

std::string ProxyChoice::ForLog() const
{
    std::string text = "http://";
    if (!user.empty() || !password.empty())
        text += user + (password.empty() ? "" : ":***") + "@";
    const bool ipv6 = host.find(':') != std::string::npos;
    text += ipv6 ? "[" + host + "]" : host;
    return text + ":" + std::to_string(port);
}

bool ProxyChoice::SameProxy(const ProxyChoice& other) const
{
    return host == other.host && port == other.port && user == other.user &&
           password == other.password;
}

bool BypassesProxy(const std::string& noProxy, const std::string& host)
{
    const std::string list = Trimmed(noProxy);
    if (list == "*")
        return true;
    const std::string name = Normalised(host);
    Poco::Net::IPAddress address;
    const bool isAddress = Poco::Net::IPAddress::tryParse(name, address);
    size_t start = 0;
    while (start < list.size())
    {
        size_t end = list.find_first_of(", \t", start);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = list.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
            continue;
        if (isAddress ? MatchesAddress(address, entry) : MatchesName(name, entry))
            return true;
    }
    return false;
}

ProxyChoice ChooseProxy(const std::string& scheme, const std::string& host,
                        const EnvironmentLookup& lookup)
{
    const bool secure = boost::algorithm::iequals(scheme, "https");
    std::vector<std::string> names;
    if (secure)
        names = {"https_proxy", "HTTPS_PROXY"};
    else
        names = {"http_proxy"};
    names.insert(names.end(), {"all_proxy", "ALL_PROXY"});
    const auto [variable, value] = FirstSet(names, lookup);
    if (variable.empty())
        return ProxyChoice{};

    const auto [noProxyName, noProxy] = FirstSet({"no_proxy", "NO_PROXY"}, lookup);
    if (!noProxy.empty() && BypassesProxy(noProxy, host))
    {
        ProxyChoice direct;
        direct.variable = noProxyName;
        return direct;
    }
    return ParseProxy(variable, value);
}

ProxyChoice ChooseProxy(const std::string& scheme, const std::string& host)
{
    return ChooseProxy(scheme, host, [](const std::string& name) {
        return Poco::Environment::get(name, "");
    });
}
} // namespace Quorvel::UpdateManager
