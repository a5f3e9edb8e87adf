#pragma once

#include <mutex>
#include <ostream>
#include <string>

namespace Quorvel::Tools
{
// Whole lines to one stream from many server threads; each line is flushed
// so a reader of a pipe or file sees it at once.
class RequestLog
{
public:
    explicit RequestLog(std::ostream& out);
    void Write(const std::string& line);

    // EscapeOutsideText (common/OutsideText.h).
    static std::string Escape(const std::string& text);

private:
    std::mutex lock;
    std::ostream& out;
};
} // namespace Quorvel::Tools
