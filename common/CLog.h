#pragma once

#include "common/CSingleton.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

enum LogLevel : int32_t
{
    LogDebug = 0,
    LogInfo = 1,
    LogNotice = 2,
    LogWarning = 3,
    LogError = 4,
    LogExcept = 5,
    LogAssert = 6,
};

// Process-wide logger. Created with output off: IsEnabled then answers false
// at once, so callers format nothing. Output is switched on at creation by the
// environment (QUORVEL_LOG=1 for standard output, QUORVEL_LOG_FILE for a file,
// QUORVEL_LOG_LEVEL for the default minimum level), or by a line listener.
// Once on, IsEnabled and Write may be called from any thread.
class CLog : public CSingleton<CLog>
{
    friend class CSingleton<CLog>;

public:
    using LineListener = std::function<void(const std::string& line)>;

    static constexpr int32_t DefaultMinimumLevel = LogWarning;

    bool IsEnabled(const char* category, int32_t level);
    void Write(const char* category, int32_t level, const std::string& message);

    // The name printed for a level ("debug" ... "assert"), "" outside 0..6.
    static const char* LevelName(int32_t level);
    // One output line, newline included, as Write produces it.
    static std::string FormatLine(int64_t elapsedMs, long threadId, const char* category,
                                  int32_t level, const std::string& message);

    // Switches for embedding programs and tests. A listener receives every
    // line Write produces while it is set; setting one turns output on.
    void SetConsoleOutput(bool on);
    void SetLineListener(LineListener listener);
    void SetDefaultMinimumLevel(int32_t level);
    void SetMinimumLevel(const std::string& category, int32_t level);
    void ResetLevels();
    bool HasCategory(const std::string& category);

private:
    CLog();
    ~CLog() override;
    void UpdateOutputFlag();
    void OpenLogFile(const std::string& file);

    std::map<std::string, int32_t> levels;
    bool consoleOutput = false;
    int64_t startTime = 0;

    std::atomic<bool> outputOn{false};
    int32_t defaultMinimum = DefaultMinimumLevel;
    std::unique_ptr<std::ofstream> logFile;
    LineListener lineListener;
    std::mutex lock;
};

// The calling protocol in one place: nothing after the first argument is
// evaluated unless the category is enabled at that level.
#define QUORVEL_LOG(category, level, streamExpression)                       \
    do                                                                      \
    {                                                                       \
        CLog* quorvelLog_ = CLog::Instance();                               \
        if (quorvelLog_->IsEnabled((category), (level)))                    \
        {                                                                   \
            std::ostringstream quorvelLogText_;                             \
            quorvelLogText_ << streamExpression;                            \
            quorvelLog_->Write((category), (level), quorvelLogText_.str()); \
        }                                                                   \
    } while (false)
