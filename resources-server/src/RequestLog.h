#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace Quorvel::Tools
{
// Whole lines to one stream from many server threads, in the order they were
// given; each is flushed so a reader of a pipe or file sees it at once. No
// thread waits on the stream while holding what the others need: a line is
// gathered under a short lock, and the thread that finds nobody writing
// writes all that is gathered, until none is left. So a line given while
// another thread writes goes out with that thread's next write, and once
// every Write has returned every line is in the stream.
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

    // EscapeOutsideText (common/OutsideText.h).
    static std::string Escape(const std::string& text);

private:
    std::mutex lock;  // guards `gathered` and `writing`
    std::condition_variable room;  // told when `gathered` is emptied
    std::string gathered;
    bool writing = false;
    std::string spare;  // the writing thread's own: what it writes now
    std::ostream& out;
};
} // namespace Quorvel::Tools
