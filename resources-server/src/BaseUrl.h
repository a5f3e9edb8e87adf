#pragma once

#include <string>

namespace Quorvel::Tools
{
// The address a release folder is served at, the base of every download link.

// A server setting as a base URL: "https://..." and "http://..." as given, a
// bare host[:port] with "http://" before it; no trailing '/'.
std::string BaseUrlOf(const std::string& server);
// The port of a server setting: its own, else 443 for https and 80 for http.
long PortOf(const std::string& server);

// The same for UPDATER_DEFAULT_SERVER: publish's default base URL and
// serve's default port.
std::string DefaultBaseUrl();
long DefaultPort();

// A base URL is an http(s) URL with a host (common/HttpUrl.h) and no user or
// password, which every client would see. False with the reason otherwise
// ("http://https://host" names no host).
bool CheckBaseUrl(const std::string& url, std::string& error);
} // namespace Quorvel::Tools
