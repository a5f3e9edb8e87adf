#pragma once

// The reader, written here, of the version resource of PE images (Windows
// executables and libraries), for systems without the Windows version
// service. The image is untrusted input: every offset and size taken from it
// is checked against the image's size before it is read.
#include "platform/FileVersion.h"

#include <cstddef>
#include <cstdint>

namespace Quorvel::Platform
{
// Random access to the bytes of an image. Every read is checked against the
// size first, so no offset taken from the file can reach outside it.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;

    bool Holds(uint64_t offset, uint64_t length) const
    {
        return offset <= Size() && length <= Size() - offset;
    }

    bool Read(uint64_t offset, void* out, size_t length) const
    {
        return Holds(offset, length) && ReadWithin(offset, out, length);
    }

protected:
    virtual bool ReadWithin(uint64_t offset, void* out, size_t length) const = 0;
};

// The fixed file information of the image `source` holds; false for anything
// but a PE image with a version resource that carries it.
bool ReadPeFixedFileInfo(const ByteSource& source, FixedFileInfo& out);
} // namespace Quorvel::Platform
