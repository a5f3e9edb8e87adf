#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quorvel::Tools
{
// A request head read as strictly as a front proxy reads it, so that no
// proxy and this server can disagree on where a request ends: one request
// line, field lines without folding or space before the colon, at most one
// Content-Length or Transfer-Encoding and never both, one Host, no control
// bytes. Lines end with CRLF or LF alone; a bare CR is refused.
struct RequestHead
{
    std::string requestLine;  // as sent, without its line end
    std::string method;
    std::string target;
    std::string version;  // as sent, "HTTP/1.1"
    int minorVersion = 1;
    std::vector<std::pair<std::string, std::string>> fields;  // values without edge whitespace
    int64_t contentLength = -1;  // -1 when absent
    bool chunked = false;

    // 0 when `text` (a whole head, up to and including its empty line) is a
    // request this server can answer; else the status to refuse it with:
    // 400 for a malformed head, 501 for a transfer coding other than chunked,
    // 505 for a major version other than 1.
    static int Parse(std::string_view text, RequestHead& head);

    // The length of the head at the start of `text`, up to and including
    // the empty line that closes it; npos while that line has not arrived.
    // The empty lines a client may send before its request line are part
    // of the head, not its end.
    static size_t EndOf(std::string_view text);
};
} // namespace Quorvel::Tools
