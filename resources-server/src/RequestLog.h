#pragma once

#include <cstdint>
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
    // What one line tells of one request.
    struct Entry
    {
        std::string client;
        std::string requestLine;  // as the client sent it
        int status = 0;
        int64_t bodyBytes = 0;  // that reached the connection
        double milliseconds = 0;
        std::string note;
    };

    explicit RequestLog(std::ostream& out);
    void Write(const std::string& line);
    // Writes the line of `entry`, stamped with the time now.
    void Write(const Entry& entry);

    // `text` with every byte that is not printable ASCII written as \xHH,
    // and '"' and '\' as \" and \\, so a quoted field stays one field.
    static std::string Escape(const std::string& text);

private:
    std::mutex lock;
    std::ostream& out;
};
} // namespace Quorvel::Tools
