#include "resources-server/src/RequestLog.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Timestamp.h>

#include <iomanip>
#include <sstream>

namespace Quorvel::Tools
{
RequestLog::RequestLog(std::ostream& out) : out(out) {}

void RequestLog::Write(const std::string& line)
{
    std::lock_guard<std::mutex> guard(lock);
    out << line << std::endl;
}

void RequestLog::Write(const Entry& entry)
{
    // The request line and the note hold the client's text: what cannot be
    // shown as it is is escaped, so a log reader's terminal never takes it
    // for commands.
    std::ostringstream line;
    line << Poco::DateTimeFormatter::format(Poco::Timestamp(),
                                            Poco::DateTimeFormat::ISO8601_FRAC_FORMAT)
         << ' ' << entry.client << " \"" << Escape(entry.requestLine) << "\" " << entry.status
         << ' ' << entry.bodyBytes << ' ' << std::fixed << std::setprecision(2)
         << entry.milliseconds << "ms" << Escape(entry.note);
    Write(line.str());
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
