#pragma once

#include <string>

namespace Poco
{
class URI;
}

namespace Quorvel::UpdateManager
{
// Which redirects a request follows, and where to. Pure: no I/O, no log.

// The most redirects one request follows.
constexpr int MaxRedirects = 10;

// Resolves a redirect's `location` against `from` into `to`. The URL's
// credentials go along only while the host stays the same; a location on
// another host carries its own or none. "" on success, else the refusal to
// log (without the location's password).
std::string RedirectTarget(const Poco::URI& from, const std::string& location, Poco::URI& to);

// "" when the redirect from `from` to `to`, the request's `hops`th, may be
// followed: at most MaxRedirects, to http or https only, never from https to
// http. Else the refusal to log.
std::string RedirectRefusal(const Poco::URI& from, const Poco::URI& to, int hops);
} // namespace Quorvel::UpdateManager
