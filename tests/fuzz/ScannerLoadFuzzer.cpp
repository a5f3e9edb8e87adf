#include "common/CException.h"
#include "common/CLog.h"
#include "updatemanager/src/scanner/Scanner.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// Load reads a path, so every input goes through one file of this process.
const std::string& InputPath()
{
    static const std::string path = "/tmp/quorvel-scanner-fuzz-" + std::to_string(::getpid()) + ".json";
    return path;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Log lines are formatted (and dropped), so their code runs too.
    CLog* log = CLog::Instance();
    log->SetDefaultMinimumLevel(LogDebug);
    log->SetLineListener([](const std::string&) {});
    std::atexit([] { ::unlink(InputPath().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream file(InputPath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Quorvel::UpdateManager::Scanner scanner("windows");
    try
    {
        scanner.Load(InputPath());
    }
    catch (const Quorvel::CException&)
    {
        // An unknown macro: the one exception Load lets out. It must leave the
        // scanner empty.
        if (scanner.IsLoaded() || scanner.HasProduct({"", "soft"}))
            std::abort();
    }
    // Finders are not run: rule paths from arbitrary bytes could name any file.
    scanner.HasProduct({"a", "soft"});
    return 0;
}
