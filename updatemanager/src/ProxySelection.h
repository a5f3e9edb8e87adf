#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Quorvel::UpdateManager
{
// The proxy of one request, or none.
struct ProxyChoice
{
    // The variable that decided: "https_proxy", "all_proxy", ... for a proxy,
    // "no_proxy" (or "NO_PROXY") for a host reached directly by exception, ""
    // when no proxy variable applies.
    std::string variable;
    std::string host; // empty: connect directly
    uint16_t port = 0;
    std::string user; // percent-decoded
    std::string password;
    // Why the variable's value cannot be used; the request must then fail
    // rather than bypass a proxy the user asked for.
    std::string error;

    bool Used() const { return !host.empty(); }
    // "http://user:***@host:port": the password never appears.
    std::string ForLog() const;
    // Same proxy and credentials: a session made for one serves the other.
    bool SameProxy(const ProxyChoice& other) const;
};

// The value of an environment variable, "" when it is unset.
using EnvironmentLookup = std::function<std::string(const std::string& name)>;

// Picks the proxy for a request to `host` by `scheme` ("http" or "https") as
// curl does. https URLs use https_proxy, else HTTPS_PROXY; http URLs use
// http_proxy only (HTTP_PROXY is ignored: CGI servers set it from a request's
// "Proxy:" field); either falls back to all_proxy, else ALL_PROXY. An empty
// value counts as unset. The value is a URL "[http://][user[:password]@]host[:port]"
// (user and password percent-decoded, port 1080 when none is given, any path
// ignored); other schemes (https://, socks5://, ...) are refused with `error`.
// no_proxy, else NO_PROXY, lists the hosts reached directly (see BypassesProxy).
ProxyChoice ChooseProxy(const std::string& scheme, const std::string& host,
                        const EnvironmentLookup& lookup);
// The same with the process environment.
ProxyChoice ChooseProxy(const std::string& scheme, const std::string& host);

// True when the no_proxy value `noProxy` names `host`. The value is "*"
// (every host) or a list of entries separated by commas or blanks:
// - a host name matches itself and every name below it: "example.com" and
//   ".example.com" both match "example.com" and "dl.example.com", not
//   "badexample.com" (letter case and a trailing dot ignored);
// - an IPv4 or IPv6 address (brackets optional) matches that address only,
//   and with "/bits" (CIDR) every address of that network, when the URL's
//   host is an address written that way (a name is never resolved to match).
// Ports in entries are not supported (such an entry matches nothing).
bool BypassesProxy(const std::string& noProxy, const std::string& host);
} // namespace Quorvel::UpdateManager
