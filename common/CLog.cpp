#include "common/CLog.h"

#include "platform/SystemInfo.h"

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace
{
int64_t NowTicks()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch())
        .count();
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

    const char* console = std::getenv("QUORVEL_LOG");
    consoleOutput = console != nullptr && std::string(console) == "1";
    ParseLevel(std::getenv("QUORVEL_LOG_LEVEL"), defaultMinimum);
    const char* file = std::getenv("QUORVEL_LOG_FILE");
    if (file != nullptr && file[0] != '\0')
    {
        auto stream = std::make_unique<std::ofstream>(file, std::ios::app);
        if (*stream)
            logFile = std::move(stream);
    }
    UpdateOutputFlag();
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
