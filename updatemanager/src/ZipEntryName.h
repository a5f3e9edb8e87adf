#pragma once

#include <cstdint>
#include <string>

namespace Quorvel::UpdateManager
{
// An entry name as UTF-8 text, decoded as the zip format says: as UTF-8 when
// general purpose bit 11 of `flags` is set, from the DOS code page (IBM 437)
// otherwise. The same on every system, whatever its own code pages, so an
// archive unpacks to the same names everywhere. False, with `name`
// unchanged, when the entry claims UTF-8 and its bytes are not (platform/Utf8.h).
// Pure, any thread.
bool DecodeZipEntryName(const std::string& stored, uint16_t flags, std::string& name);
} // namespace Quorvel::UpdateManager
