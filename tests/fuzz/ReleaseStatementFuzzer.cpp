// A release statement as the server sends it. Only the exact text form
// parses, so one that parses formats back to the same bytes.
#include "updatemanager/release/ReleaseStatement.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto statement = Quorvel::UpdateManager::ParseStatement(text);
    if (!statement)
        return 0;
    if (Quorvel::UpdateManager::FormatStatement(*statement) != text)
        std::abort();
    return 0;
}
