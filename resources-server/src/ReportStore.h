#pragma once

#include "updatemanager/release/OutcomeReport.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvel::Tools
{
// The received reports: JSON lines appended to one file, which is renamed to
// FILE.1 (FILE.1 to FILE.2, and so on) once it would pass a size, keeping
// KeptFiles earlier files. Each line is handed to the system before Append
// returns, so a server ended by a signal after that loses none. Any thread.
class ReportStore
{
public:
    static constexpr int KeptFiles = 5;

    ReportStore(boost::filesystem::path file, uint64_t rotateBytes);
    bool Open(std::string& error);
    // False with the reason when the line could not be written.
    bool Append(const std::string& line, std::string& error);

private:
    bool Rotate(std::string& error);

    const boost::filesystem::path file;
    const uint64_t rotateBytes;
    std::mutex lock;
    std::ofstream out;
    uint64_t size = 0;
};

// The report file and its earlier files, the oldest first; only those there.
std::vector<boost::filesystem::path> ReportFiles(const boost::filesystem::path& file);
// Calls `take` for each readable report of the files, in order; the count of
// lines that are not reports. False when no file can be read.
bool ReadReports(const boost::filesystem::path& file,
                 const std::function<void(const UpdateManager::OutcomeReport&)>& take,
                 int64_t& badLines, std::string& error);
} // namespace Quorvel::Tools
