/*
 * Tells whether this process itself holds a file open, by comparing the file's canonical path with
 * the target of each link in /proc/self/fd. A path that cannot be resolved counts as not open.
 */
#include "tests/support/OpenFiles.h"

#include <boost/filesystem/operations.hpp>

namespace Quorvel::Testing
{
bool IsHeldOpen(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    const boost::filesystem::path file = boost::filesystem::canonical(path, error);
    if (error)
        return false;
    for (boost::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
         entry.increment(error))
    {
        // One unreadable link must not end the loop, so it does not share the iterator's error
        // code.
        boost::system::error_code unreadable;
        if (boost::filesystem::read_symlink(entry->path(), unreadable) == file)
            return true;
    }
    return false;
}
} // namespace Quorvel::Testing
