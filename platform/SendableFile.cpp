#include "platform/SendableFile.h"

#include <utility>

namespace Quorvel::Platform
{
SendableFile::~SendableFile()
{
    Close();
}

SendableFile::SendableFile(SendableFile&& other) noexcept
    : handle(std::exchange(other.handle, Closed)),
      size(std::exchange(other.size, -1)),
      modified(other.modified)
{
}

SendableFile& SendableFile::operator=(SendableFile&& other) noexcept
{
    if (this != &other)
    {
        Close();
        handle = std::exchange(other.handle, Closed);
        size = std::exchange(other.size, -1);
        modified = other.modified;
    }
    return *this;
}
} // namespace Quorvel::Platform
