#include "RequestLog.h"

namespace Quorvel::Tools
{
RequestLog::RequestLog(std::ostream& out) : out(out) {}

void RequestLog::Write(const std::string& line)
{
    std::lock_guard<std::mutex> guard(lock);
    out << line << std::endl;
}
} // namespace Quorvel::Tools
