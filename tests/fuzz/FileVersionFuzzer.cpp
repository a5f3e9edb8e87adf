#include "platform/FileVersion.h"

#include <cstddef>
#include <cstdint>

// Arbitrary bytes as an image: the reader may answer either way, but must
// never read outside the buffer or crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Quorvel::Platform::FixedFileInfo info;
    Quorvel::Platform::ParseFixedFileInfo(data, size, info);
    return 0;
}
