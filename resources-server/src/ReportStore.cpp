#include "resources-server/src/ReportStore.h"

#include <boost/filesystem/operations.hpp>

#include <utility>

namespace fs = boost::filesystem;

namespace Quorvel::Tools
{
namespace
{
fs::path Earlier(const fs::path& file, int number)
{
    return fs::path(file.string() + "." + std::to_string(number));
}
} // namespace

ReportStore::ReportStore(fs::path file, uint64_t rotateBytes)
    : file(std::move(file)), rotateBytes(rotateBytes)
{
}

bool ReportStore::Open(std::string& error)
{
    std::lock_guard<std::mutex> guard(lock);
    boost::system::error_code code;
    const uintmax_t existing = fs::file_size(file, code);
    size = code ? 0 : existing;
    out.open(file.c_str(), std::ios::binary | std::ios::app);
    if (!out)
        error = "cannot open the report file " + file.string();
    return static_cast<bool>(out);
}

bool ReportStore::Rotate(std::string& error)
{
    out.close();
    boost::system::error_code code;
    fs::remove(Earlier(file, KeptFiles), code);
    for (int number = KeptFiles - 1; number >= 1; --number)
        if (fs::exists(Earlier(file, number), code))
            fs::rename(Earlier(file, number), Earlier(file, number + 1), code);
    fs::rename(file, Earlier(file, 1), code);
    if (code)
        error = "cannot rotate the report file " + file.string() + ": " + code.message();
    out.open(file.c_str(), std::ios::binary | std::ios::app);
    size = 0;
    if (!out && error.empty())
        error = "cannot open the report file " + file.string();
    return static_cast<bool>(out);
}

bool ReportStore::Append(const std::string& line, std::string& error)
{
    std::lock_guard<std::mutex> guard(lock);
    if (size > 0 && size + line.size() + 1 > rotateBytes && !Rotate(error))
        return false;
    out << line << '\n';
    out.flush();
    if (!out)
    {
        error = "cannot write the report file " + file.string();
        out.clear();
        return false;
    }
    size += line.size() + 1;
    return true;
}

std::vector<fs::path> ReportFiles(const fs::path& file)
{
    std::vector<fs::path> files;
    boost::system::error_code code;
    for (int number = ReportStore::KeptFiles; number >= 1; --number)
        if (fs::is_regular_file(Earlier(file, number), code))
            files.push_back(Earlier(file, number));
    if (fs::is_regular_file(file, code))
        files.push_back(file);
    return files;
}

bool ReadReports(const fs::path& file,
                 const std::function<void(const UpdateManager::OutcomeReport&)>& take,
                 int64_t& badLines, std::string& error)
{
    const std::vector<fs::path> files = ReportFiles(file);
    if (files.empty())
    {
        error = "no report file " + file.string();
        return false;
    }
    for (const fs::path& each : files)
    {
        std::ifstream in(each.c_str(), std::ios::binary);
        std::string problem;
        for (std::string line; std::getline(in, line);)
        {
            if (line.empty())
                continue;
            if (const auto report = UpdateManager::ParseReport(line, problem))
                take(*report);
            else
                ++badLines;
        }
    }
    return true;
}
} // namespace Quorvel::Tools
