#include "tests/support/LogCapture.h"

#include "common/CLog.h"

namespace Quorvel::Testing
{
LogCapture::LogCapture(int minimumLevel)
{
    CLog* log = CLog::Instance();
    log->ResetLevels();
    log->SetDefaultMinimumLevel(minimumLevel);
    log->SetLineListener([this](const std::string& line) {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(line);
    });
}

LogCapture::~LogCapture()
{
    CLog* log = CLog::Instance();
    log->SetLineListener(nullptr);
    // The levels go back to the logger's defaults, not to what was set before the capture.
    log->SetDefaultMinimumLevel(CLog::DefaultMinimumLevel);
    log->ResetLevels();
}

std::vector<std::string> LogCapture::Lines() const
{
    std::lock_guard<std::mutex> guard(lock);
    return lines;
}

std::vector<std::string> LogCapture::Messages() const
{
    std::vector<std::string> messages;
    for (const std::string& line : Lines())
    {
        // In "a | b | c | d | text" the position moves to 4, 8, 12 and 16, where the message
        // starts. A line with fewer separators is kept whole.
        size_t position = 0;
        for (int separator = 0; separator < 4 && position != std::string::npos; ++separator)
        {
            position = line.find(" | ", position);
            if (position != std::string::npos)
                position += 3;
        }
        std::string message = position == std::string::npos ? line : line.substr(position);
        if (!message.empty() && message.back() == '\n')
            message.pop_back();
        messages.push_back(message);
    }
    return messages;
}

bool LogCapture::Contains(const std::string& text) const
{
    return Count(text) > 0;
}

// A message holding the text twice counts once.
size_t LogCapture::Count(const std::string& text) const
{
    size_t count = 0;
    for (const std::string& message : Messages())
        if (message.find(text) != std::string::npos)
            ++count;
    return count;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> guard(lock);
    lines.clear();
}
} // namespace Quorvel::Testing
