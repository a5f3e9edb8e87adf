#include "resources-server/src/RequestLog.h"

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
    static const char Digits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            escaped += '\\';
            escaped += c;
        }
        else if (byte >= 0x20 && byte < 0x7f)
            escaped += c;
        else
        {
            escaped += "\\x";
            escaped += Digits[byte >> 4];
            escaped += Digits[byte & 0xf];
        }
    }
    return escaped;
}
} // namespace Quorvel::Tools
