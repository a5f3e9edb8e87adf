#include "resources-server/src/RequestLog.h"

#include "common/OutsideText.h"

namespace Quorvel::Tools
{
RequestLog::RequestLog(std::ostream& out) : out(out) {}

void RequestLog::Write(const std::string& line)
{
    std::lock_guard<std::mutex> guard(lock);
    out << line << std::endl;
}

std::string RequestLog::Escape(const std::string& text)
{
    return EscapeOutsideText(text);
}
} // namespace Quorvel::Tools
