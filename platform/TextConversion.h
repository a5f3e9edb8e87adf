#pragma once

#include <string>

namespace Quorvel::Platform
{
// Strict UTF-8 to UTF-16: false (and `out` unchanged) for text that breaks
// the rule of platform/Utf8.h (malformed input, overlong forms, encoded
// surrogates, code points above U+10FFFF).
bool Utf8ToUtf16(const std::string& text, std::u16string& out);

// UTF-16 to the narrow text of paths and messages (UTF-8 on every system), as
// the system's code-page conversion with a NUL replacement does: the text
// ends before the first NUL unit or the first unit without a narrow form (a
// lone surrogate).
std::string NarrowFromUtf16(const std::u16string& text);
} // namespace Quorvel::Platform
