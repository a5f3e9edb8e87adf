#pragma once

// Targets whose code under test reads a file get their input through one
// folder of this process, removed at exit.
#include "common/CLog.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace Quorvel::Fuzzing
{
inline const boost::filesystem::path& FuzzFolder()
{
    static const boost::filesystem::path folder = [] {
        const boost::filesystem::path made =
            boost::filesystem::temp_directory_path() /
            ("quorvel-fuzz-" + std::to_string(::getpid()));
        boost::filesystem::create_directories(made);
        std::atexit([] {
            boost::system::error_code ignored;
            boost::filesystem::remove_all(FuzzFolder(), ignored);
        });
        return made;
    }();
    return folder;
}

// Log lines are formatted (and dropped), so their code runs too.
inline void FormatAndDropLogLines()
{
    CLog* log = CLog::Instance();
    log->SetDefaultMinimumLevel(LogDebug);
    log->SetLineListener([](const std::string&) {});
}

inline void WriteInput(const boost::filesystem::path& path, const uint8_t* data, size_t size)
{
    std::ofstream file(path.string(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
} // namespace Quorvel::Fuzzing
