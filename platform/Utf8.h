#pragma once

#include <cstddef>
#include <string>

namespace Quorvel::Platform
{
// Strict UTF-8 (RFC 3629): only the shortest form of a Unicode scalar value,
// so no overlong forms, no encoded surrogates and nothing above U+10FFFF.
// The one rule for every part that reads or publishes text; the same on
// every system. Pure functions, any thread.

// Decodes the sequence at `position` into `codePoint` and moves `position`
// past it. False, with `position` unchanged, when the bytes there break the
// rule or are cut short. `position` must be below text.size().
bool DecodeUtf8(const std::string& text, std::size_t& position, char32_t& codePoint);

// True when the whole of `text` keeps the rule; the empty text does.
bool IsValidUtf8(const std::string& text);

// Appends the shortest UTF-8 form of `codePoint`, a Unicode scalar value.
void AppendUtf8(std::string& text, char32_t codePoint);
} // namespace Quorvel::Platform
