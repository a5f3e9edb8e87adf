#pragma once

#include <string>

namespace Quorvel
{
// The one rule for passwords in URLs shown to anyone (log lines, messages,
// final lines): the password of a user-info part becomes "***", also when it
// holds a raw '/', '?' or '#' (the URL is then unusable, but its text still
// reaches the output). A ':' followed by digits alone before the first '/',
// '?' or '#' is read as a port, as a URL parser reads it. A text without a
// password is returned as it is.
std::string MaskUrlPassword(const std::string& url);

// The same for every URL inside a longer text, such as an error message that
// quotes one: each word that holds "://" (words end at blanks, quotes, '<',
// '>' and parentheses) is masked as above.
std::string MaskUrlPasswordsInText(const std::string& text);
} // namespace Quorvel
