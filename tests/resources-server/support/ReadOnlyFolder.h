#pragma once

// A folder in which nothing can be created, renamed or removed while the
// object lives, for tests of writes that fail. Permissions alone do not stop
// root, so as root the folder is made immutable as well.

#include "tests/support/TempDir.h"

#include <Poco/Exception.h>
#include <Poco/Process.h>
#include <boost/filesystem/operations.hpp>

#include <string>
#include <unistd.h>
#include <utility>

namespace Quorvel::Testing
{
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(std::string folder) : folder(std::move(folder))
    {
        boost::filesystem::permissions(this->folder, boost::filesystem::perms::owner_read |
                                                         boost::filesystem::perms::owner_exe);
        if (::geteuid() == 0)
            Chattr("+i");
    }

    ~ReadOnlyFolder()
    {
        if (::geteuid() == 0)
            Chattr("-i");
        boost::filesystem::permissions(this->folder, boost::filesystem::perms::owner_all);
    }

    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False when this system lets the folder be written all the same; the
    // test cannot show its fault then.
    bool Holds() const
    {
        const std::string probe = folder + "/.probe";
        boost::system::error_code code;
        if (boost::filesystem::create_directory(probe, code))
        {
            boost::filesystem::remove(probe, code);
            return false;
        }
        return true;
    }

private:
    void Chattr(const std::string& change) const
    {
        try
        {
            Poco::ProcessHandle handle = Poco::Process::launch("chattr", {change, folder});
            handle.wait();
        }
        catch (const Poco::Exception&)
        {
            // No chattr: Holds() tells.
        }
    }

    std::string folder;
};
} // namespace Quorvel::Testing
