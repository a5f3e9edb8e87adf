#include "common/CLog.h"

#include "platform/Environment.h"
#include "platform/SystemInfo.h"

#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace
{
int64_t NowTicks()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "2027-01-02T18:51:20.123Z" for a count of 100-ns ticks since 1970; the
// calendar from the day count (Hinnant's civil_from_days), as no portable
// run-time function turns a time into UTC parts without a lock.
std::string UtcTimeText(int64_t ticks)
{
    const int64_t milliseconds = ticks / 10000;
    const int64_t seconds = milliseconds / 1000;
    const int64_t days = seconds / 86400;
    const int64_t era = (days + 719468) / 146097;
    const int64_t dayOfEra = days + 719468 - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(day), static_cast<long long>(seconds / 3600 % 24),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(milliseconds % 1000));
    return text;
}

void AppendPadded(std::string& line, const std::string& field, size_t width)
{
    line += field;
    if (field.size() < width)
        line.append(width - field.size(), ' ');
}

bool ParseLevel(const char* text, int32_t& level)
{
    if (text == nullptr || text[0] < '0' || text[0] > '6' || text[1] != '\0')
        return false;
    level = text[0] - '0';
    return true;
}
} // namespace

CLog::CLog()
{
    std::cout.clear();
    startTime = NowTicks();

    consoleOutput =
        Quorvel::Platform::EnvironmentValue("QUORVEL_LOG") == std::optional<std::string>("1");
    ParseLevel(std::getenv("QUORVEL_LOG_LEVEL"), defaultMinimum);
    const std::optional<std::string> file = Quorvel::Platform::EnvironmentValue("QUORVEL_LOG_FILE");
    if (file && !file->empty())
        OpenLogFile(*file);
    UpdateOutputFlag();
}

// A file named by the user's environment: its folder is made when missing,
// and a file that still cannot be opened is named once on standard error
// rather than leaving the user with no log and no word why. Each run starts
// with a line that gives the wall-clock time of its elapsed 0, so that a file
// appended over several runs splits into them and every line has a date.
void CLog::OpenLogFile(const std::string& file)
{
    const boost::filesystem::path path(file);
    boost::system::error_code code;
    if (path.has_parent_path())
        boost::filesystem::create_directories(path.parent_path(), code);
    auto stream = std::make_unique<std::ofstream>(path.c_str(), std::ios::app);
    if (!*stream)
    {
        std::cerr << "QUORVEL_LOG_FILE: cannot append to " << file
                  << (code ? ": " + code.message() : std::string()) << std::endl;
        return;
    }
    *stream << FormatLine(0, Quorvel::Platform::CurrentThreadId(), "log", LogNotice,
                          "run started " + UtcTimeText(startTime));
    stream->flush();
    logFile = std::move(stream);
}

CLog::~CLog() = default;

void CLog::UpdateOutputFlag()
{
    outputOn.store(consoleOutput || logFile || lineListener, std::memory_order_release);
}

bool CLog::IsEnabled(const char* category, int32_t level)
{
    if (!outputOn.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> guard(lock);
    auto found = levels.find(category);
    if (found == levels.end())
        found = levels.emplace(category, defaultMinimum).first;
    return level >= found->second;
}

void CLog::Write(const char* category, int32_t level, const std::string& message)
{
    if (!outputOn.load(std::memory_order_acquire))
        return;
    const int64_t elapsedMs = (NowTicks() - startTime) / 10000;
    const std::string line = FormatLine(elapsedMs, Quorvel::Platform::CurrentThreadId(), category,
                                        level, message);
    std::lock_guard<std::mutex> guard(lock);
    if (consoleOutput)
    {
        std::cout << line;
        std::cout.flush();
    }
    if (logFile)
    {
        *logFile << line;
        logFile->flush();
    }
    if (lineListener)
        lineListener(line);
}

const char* CLog::LevelName(int32_t level)
{
    static const char* const names[] = {"debug", "info", "notice", "warning",
                                        "error", "except", "assert"};
    if (level < 0 || level > 6)
        return "";
    return names[level];
}

std::string CLog::FormatLine(int64_t elapsedMs, long threadId, const char* category,
                             int32_t level, const std::string& message)
{
    std::string line = "[LOG] ";
    line.reserve(48 + message.size());
    AppendPadded(line, std::to_string(elapsedMs), 6);
    line += " | ";
    AppendPadded(line, std::to_string(threadId), 5);
    line += " | ";
    AppendPadded(line, category, 15);
    line += " | ";
    AppendPadded(line, LevelName(level), 6);
    line += " | ";
    line += message;
    line += '\n';
    return line;
}

void CLog::SetConsoleOutput(bool on)
{
    std::lock_guard<std::mutex> guard(lock);
    consoleOutput = on;
    UpdateOutputFlag();
}

void CLog::SetLineListener(LineListener listener)
{
    std::lock_guard<std::mutex> guard(lock);
    lineListener = std::move(listener);
    UpdateOutputFlag();
}

void CLog::SetDefaultMinimumLevel(int32_t level)
{
    std::lock_guard<std::mutex> guard(lock);
    defaultMinimum = level;
}

void CLog::SetMinimumLevel(const std::string& category, int32_t level)
{
    std::lock_guard<std::mutex> guard(lock);
    levels[category] = level;
}

void CLog::ResetLevels()
{
    std::lock_guard<std::mutex> guard(lock);
    levels.clear();
}

bool CLog::HasCategory(const std::string& category)
{
    std::lock_guard<std::mutex> guard(lock);
    return levels.count(category) != 0;
}
