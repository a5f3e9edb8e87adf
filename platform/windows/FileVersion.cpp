/*
 * Reads the fixed part of a file's version resource and copies it into a plain structure. The
 * output is written only when every step succeeds.
 */
#include "platform/FileVersion.h"

#include "platform/windows/WideText.h"

#include <vector>

#include <windows.h>

namespace Quorvel::Platform
{
bool ReadFixedFileInfo(const boost::filesystem::path& path, FixedFileInfo& out)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return false;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return false;
    // Will point into block, so the fields must be copied before block goes.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        fixed == nullptr || length < sizeof *fixed || fixed->dwSignature != 0xFEEF04BD)
        return false;
    out = FixedFileInfo{fixed->dwStrucVersion,    fixed->dwFileVersionMS, fixed->dwFileVersionLS,
                        fixed->dwProductVersionMS, fixed->dwProductVersionLS,
                        fixed->dwFileFlagsMask,    fixed->dwFileFlags,     fixed->dwFileOS,
                        fixed->dwFileType,         fixed->dwFileSubtype,   fixed->dwFileDateMS,
                        fixed->dwFileDateLS};
    return true;
}
} // namespace Quorvel::Platform
