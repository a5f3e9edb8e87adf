// The confirm file beside a kept installer as a tampered folder may hold it:
// every reader of it takes any bytes.
#include "tests/fuzz/FuzzFiles.h"

#include "updatemanager/src/ConfirmFile.h"

#include <cstdint>
#include <cstdlib>

using namespace Quorvel::UpdateManager;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Quorvel::Fuzzing::FormatAndDropLogLines();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const boost::filesystem::path installer = Quorvel::Fuzzing::FuzzFolder() / "setup.exe";
    const boost::filesystem::path confirm = ConfirmPathFor(installer);
    Quorvel::Fuzzing::WriteInput(confirm, data, size);
    if (RecordedSize(confirm) < -1)
        std::abort();
    RecordedChecksum(confirm);
    const std::string extension = InstallerExtension(installer);
    // The extension names the file to run: it must stay inside the folder.
    if (extension.find_first_of("/\\") != std::string::npos)
        std::abort();
    return 0;
}
