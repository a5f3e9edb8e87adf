// A zip release as the server may send it: its directory is read and what it
// lists unpacked into a fresh folder, which must hold nothing outside it.
#include "tests/fuzz/FuzzFiles.h"

#include "updatemanager/src/Installer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Quorvel::Fuzzing::FormatAndDropLogLines();
    return 0;
}

namespace
{
// The zip library allocates what a zip64 end record declares before it reads
// it. Past the end of the input, such a size fails with std::bad_alloc, which
// the unpacking refuses (InstallerUnreadableArchive's Zip64RecordPastTheEnd),
// but under the address sanitizer any allocation over its limit ends the run.
bool DeclaresAZip64RecordPastTheEnd(const uint8_t* data, size_t size)
{
    static const uint8_t Signature[] = {'P', 'K', 6, 6};
    for (size_t at = 0; at + 4 <= size; ++at)
    {
        if (std::memcmp(data + at, Signature, 4) != 0)
            continue;
        if (at + 12 > size)
            return true; // the size itself is cut: the library reads on
        uint64_t declared = 0;
        for (int i = 7; i >= 0; --i)
            declared = declared << 8 | data[at + 4 + static_cast<size_t>(i)];
        if (declared > size - at)
            return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (DeclaresAZip64RecordPastTheEnd(data, size))
        return 0;
    namespace fs = boost::filesystem;
    const fs::path folder = Quorvel::Fuzzing::FuzzFolder();
    const fs::path archive = folder / "release.zip";
    const fs::path target = folder / "unpacked";
    fs::remove_all(target);
    fs::create_directories(target);
    Quorvel::Fuzzing::WriteInput(archive, data, size);
    Quorvel::UpdateManager::Installer installer;
    installer.extractFolder = target.string();
    installer.ExtractArchive(archive);
    // Only the archive and the target folder may be there.
    for (fs::directory_iterator entry(folder), end; entry != end; ++entry)
        if (entry->path() != archive && entry->path() != target)
            std::abort();
    return 0;
}
