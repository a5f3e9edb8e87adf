#include "platform/AtomicFile.h"

#include "platform/windows/LastError.h"

#include <windows.h>

namespace Quorvel::Platform
{
bool AtomicFile::CreateExclusively(const boost::filesystem::path& path, std::string& error)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        error = "cannot create " + path.string() + ": " + Windows::LastErrorText();
        return false;
    }
    CloseHandle(file);
    return true;
}
} // namespace Quorvel::Platform
