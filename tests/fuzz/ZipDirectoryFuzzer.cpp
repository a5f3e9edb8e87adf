// A zip release as the server may send it: its directory is read and what it
// lists unpacked into a fresh folder, which must hold nothing outside it.
#include "tests/fuzz/FuzzFiles.h"

#include "updatemanager/src/Installer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Quorvel::Fuzzing::FormatAndDropLogLines();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
