#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
// Switches the logger on for the life of the object and collects every line
// it writes (from any thread). Categories start at the given minimum level.
class LogCapture
{
public:
    explicit LogCapture(int minimumLevel = 0);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const;
    // The message part of every line (after the fourth " | "), newline removed.
    std::vector<std::string> Messages() const;
    // True when some message contains `text`.
    bool Contains(const std::string& text) const;
    // How many messages contain `text`.
    size_t Count(const std::string& text) const;
    void Clear();

private:
    mutable std::mutex lock;
    std::vector<std::string> lines;
};
} // namespace Quorvel::Testing
