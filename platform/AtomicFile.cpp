#include "resources-server/src/AtomicFile.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <boost/filesystem/operations.hpp>

#include <utility>

namespace Quorvel::Tools
{
AtomicFile::AtomicFile(boost::filesystem::path target) : target(std::move(target)) {}

AtomicFile::~AtomicFile()
{
    if (committed || temporary.empty())
        return;
    stream.close();
    boost::system::error_code ignored;
    boost::filesystem::remove(temporary, ignored);
}

bool AtomicFile::Open(std::string& error)
{
    // A leading dot keeps the half-written file out of what the server offers.
    const auto candidate = target.parent_path() /
        boost::filesystem::unique_path("." + target.filename().string() + ".tmp-%%%%%%%%");
    try
    {
        if (!Poco::File(candidate.string()).createFile())
        {
            error = "temporary file " + candidate.string() + " exists already";
            return false;
        }
    }
    catch (const Poco::Exception& e)
    {
        error = "cannot create " + candidate.string() + ": " + e.displayText();
        return false;
    }
    temporary = candidate;
    stream.open(temporary.string(), std::ios::binary | std::ios::trunc);
    if (!stream)
    {
        error = "cannot write " + temporary.string();
        return false;
    }
    return true;
}

bool AtomicFile::Commit(std::string& error)
{
    stream.close();
    if (!stream)
    {
        error = "cannot write " + temporary.string();
        return false;
    }
    boost::system::error_code code;
    boost::filesystem::rename(temporary, target, code);
    if (code)
    {
        error = "cannot rename " + temporary.string() + " to " + target.string() + ": " +
                code.message();
        return false;
    }
    committed = true;
    return true;
}
} // namespace Quorvel::Tools
