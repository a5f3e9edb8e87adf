#include "resources-server/src/RequestLog.h"

#include "common/OutsideText.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Timestamp.h>

#include <iomanip>
#include <sstream>

namespace Quorvel::Tools
{
namespace
{
constexpr size_t GatherLimit = 1 << 20;
} // namespace

RequestLog::RequestLog(std::ostream& out) : out(out) {}

void RequestLog::Write(const std::string& line)
{
    std::unique_lock<std::mutex> guard(lock);
    // A stream that takes nothing (a pipe nobody reads) holds up its
    // writer; the others then wait too rather than gather without bound.
    room.wait(guard, [this] { return !writing || gathered.size() < GatherLimit; });
    gathered.append(line).push_back('\n');
    if (writing)
        return;  // the thread writing takes this line with its next write
    writing = true;
    try
    {
        while (!gathered.empty())
        {
            // Swapped, so both buffers keep their room for the next lines.
            spare.swap(gathered);
            room.notify_all();
            guard.unlock();
            out.write(spare.data(), static_cast<std::streamsize>(spare.size()));
            out.flush();
            spare.clear();
            guard.lock();
        }
    }
    catch (...)
    {
        // A stream set to throw: the next line is written by its own thread.
        if (!guard.owns_lock())
            guard.lock();
        spare.clear();
        writing = false;
        room.notify_all();
        throw;
    }
    writing = false;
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
    return EscapeOutsideText(text);
}
} // namespace Quorvel::Tools
