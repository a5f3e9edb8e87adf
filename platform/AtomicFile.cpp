#include "platform/AtomicFile.h"

#include "platform/SystemError.h"

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <utility>

namespace Quorvel::Platform
{
AtomicFile::AtomicFile(boost::filesystem::path target, Mode mode)
    : target(std::move(target)), mode(mode)
{
}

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
    // The name stays in the path's own form: a narrow name on Windows loses
    // what the ANSI code page cannot hold.
    boost::filesystem::path model(".");
    model += target.filename();
    model += ".tmp-%%%%%%%%";
    const auto candidate = target.parent_path() / boost::filesystem::unique_path(model);
    if (!CreateExclusively(candidate, error))
        return false;
    temporary = candidate;
    std::ios::openmode openMode = std::ios::out | std::ios::trunc;
    if (mode == Mode::Binary)
        openMode |= std::ios::binary;
    errno = 0;
    // The path's own form: wide on Windows, where a narrow name cannot reach
    // every file.
    stream.open(temporary.c_str(), openMode);
    if (!stream)
    {
        error = SystemErrorText("cannot write " + temporary.string(), errno);
        return false;
    }
    return true;
}

bool AtomicFile::Commit(std::string& error)
{
    if (temporary.empty())
    {
        error = "cannot write " + target.string() + ": not open";
        return false;
    }
    // A write that failed already left its reason in errno.
    if (!stream.fail())
        errno = 0;
    stream.close();
    if (!stream)
    {
        error = SystemErrorText("cannot write " + temporary.string(), errno);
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

bool WriteFileAtomically(const boost::filesystem::path& target, const std::string& content,
                         std::string& error, AtomicFile::Mode mode)
{
    AtomicFile file(target, mode);
    if (!file.Open(error))
        return false;
    file.Stream() << content;
    return file.Commit(error);
}
} // namespace Quorvel::Platform
