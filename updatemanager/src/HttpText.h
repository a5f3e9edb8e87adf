#pragma once

#include <cstdint>
#include <string>

namespace Poco
{
class URI;
}

namespace Quorvel::UpdateManager
{
// The text of URLs and response header fields as the HTTP transfer reads and
// writes it. Pure functions: no I/O, no log.

// `url` as it may be logged: MaskUrlPassword (common/UrlPassword.h).
std::string UrlForLog(const std::string& url);

struct Credentials
{
    bool present = false; // the URL has a user-info part
    std::string user;
    std::string password;
};

// The user and password of the URL's user-info part, each unescaped.
Credentials CredentialsOf(const Poco::URI& uri);

// The extension (from the last dot) of the path's last segment, trailing
// slashes ignored; "" without a dot and for "." and "..".
std::string ExtensionOfPath(const std::string& path);

// The extension of the file name a "Content-Disposition" value gives, empty
// when it gives none with a dot. Tokens end at ';' and at blanks.
std::string ExtensionFromDisposition(const std::string& value);

// The request target for a URI: the decoded path escaped once ("?", "#", ";"
// and "," in it are escaped as data; "/" when empty), then the raw query with
// its existing escapes kept and ";" and "," escaped.
std::string RequestTarget(const Poco::URI& uri);

// The total of a "Content-Range" field (the text after its '/'): digits only,
// at most INT64_MAX. False, with `total` unchanged, for anything else.
bool ParseTotal(const std::string& text, int64_t& total);

struct ContentRange
{
    int64_t first = -1;
    int64_t last = -1;
    int64_t total = -1; // -1 for "*"
};

// A "Content-Range" value of a 206 answer, "bytes FIRST-LAST/TOTAL" (TOTAL
// may be "*"). False, with `range` unchanged, for anything else, including
// LAST before FIRST or at or past TOTAL.
bool ParseContentRange(const std::string& value, ContentRange& range);

// Same host (letter case ignored) and same port.
bool SameHost(const Poco::URI& a, const Poco::URI& b);
} // namespace Quorvel::UpdateManager
