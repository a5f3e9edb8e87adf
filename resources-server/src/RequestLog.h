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

    // `text` with every byte that is not printable ASCII written as \xHH,
    // and '"' and '\' as \" and \\, so a quoted field stays one field.
    static std::string Escape(const std::string& text);

private:
    std::mutex lock;
    std::ostream& out;
};
} // namespace Quorvel::Tools
