#include "updatemanager/src/ZipDirectory.h"

#include "updatemanager/src/ZipEntryName.h"

#include "common/OutsideText.h"

#include <Poco/Zip/ZipCommon.h>

#include <algorithm>
#include <set>

namespace Quorvel::UpdateManager
{
namespace
{
constexpr uint32_t LocalSignature = 0x04034b50;
constexpr uint32_t EntrySignature = 0x02014b50;
constexpr uint32_t End64Signature = 0x06064b50;
constexpr uint32_t LocatorSignature = 0x07064b50;
constexpr uint64_t EndSize = 22;
constexpr uint64_t LocatorSize = 20;
constexpr uint64_t End64Size = 56;
constexpr uint64_t EntrySize = 46;
constexpr uint64_t MaxCommentSize = 0xFFFF;
// A directory larger than this describes no installer package.
constexpr uint64_t MaxDirectorySize = uint64_t(64) << 20;

uint64_t Get(const std::string& bytes, size_t at, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// `count` bytes at `offset`, or "" when the stream has fewer there.
std::string ReadAt(std::istream& in, uint64_t length, uint64_t offset, uint64_t count)
{
    if (offset > length || count > length - offset)
        return "";
    std::string bytes(static_cast<size_t>(count), '\0');
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    if (count != 0 && !in.read(&bytes[0], static_cast<std::streamsize>(count)))
        return "";
    return bytes;
}

// Where the directory is and where it must end.
struct DirectoryPlace
{
    uint64_t entries = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
    uint64_t endsAt = 0; // the first byte of the record that follows it
};

// The end record is the last one whose comment reaches the end of the file.
std::string FindEnd(std::istream& in, uint64_t length, uint64_t& endAt)
{
    const uint64_t tailLength = std::min(length, EndSize + MaxCommentSize);
    const std::string tail = ReadAt(in, length, length - tailLength, tailLength);
    const std::string signature("PK\x05\x06", 4);
    for (size_t at = tail.rfind(signature); at != std::string::npos;
         at = at == 0 ? std::string::npos : tail.rfind(signature, at - 1))
    {
        if (at + EndSize > tail.size())
            continue;
        const uint64_t recordEnd = at + EndSize + Get(tail, at + 20, 2);
        if (recordEnd > tail.size())
            continue;
        endAt = length - tailLength + at;
        if (recordEnd == tail.size())
            return "";
        return std::to_string(tail.size() - recordEnd) + " bytes follow the end record";
    }
    return "no end record";
}

std::string ReadZip64Place(std::istream& in, uint64_t length, uint64_t endAt, DirectoryPlace& place)
{
    if (endAt < LocatorSize)
        return "no zip64 end record locator";
    const uint64_t locatorAt = endAt - LocatorSize;
    const std::string locator = ReadAt(in, length, locatorAt, LocatorSize);
    if (locator.empty() || Get(locator, 0, 4) != LocatorSignature)
        return "no zip64 end record locator";
    const uint64_t recordAt = Get(locator, 8, 8);
    const std::string record = ReadAt(in, length, recordAt, End64Size);
    if (record.empty() || Get(record, 0, 4) != End64Signature)
        return "no zip64 end record";
    if (Get(record, 4, 8) > locatorAt - recordAt - 12 || recordAt + 12 + Get(record, 4, 8) != locatorAt)
        return "bytes between the zip64 end record and its locator";
    place.entries = Get(record, 32, 8);
    place.size = Get(record, 40, 8);
    place.offset = Get(record, 48, 8);
    place.endsAt = recordAt;
    return "";
}

std::string FindDirectory(std::istream& in, uint64_t length, DirectoryPlace& place)
{
    uint64_t endAt = 0;
    const std::string noEnd = FindEnd(in, length, endAt);
    if (!noEnd.empty())
        return noEnd;
    const std::string end = ReadAt(in, length, endAt, EndSize);
    place.entries = Get(end, 10, 2);
    place.size = Get(end, 12, 4);
    place.offset = Get(end, 16, 4);
    place.endsAt = endAt;
    if (place.entries == 0xFFFF || place.size == 0xFFFFFFFF || place.offset == 0xFFFFFFFF)
    {
        const std::string no64 = ReadZip64Place(in, length, endAt, place);
        if (!no64.empty())
            return no64;
    }
    if (place.offset > place.endsAt || place.size != place.endsAt - place.offset)
        return "the central directory does not end where its end record begins "
               "(bytes before the archive or between its parts)";
    if (place.size > MaxDirectorySize)
        return "a central directory of " + std::to_string(place.size) + " bytes";
    return "";
}

// The zip64 extra field holds, in this order, the values whose 32-bit
// fields are all ones.
void ReadZip64Extra(const std::string& extra, ZipDirectoryEntry& entry)
{
    for (size_t at = 0; at + 4 <= extra.size();)
    {
        const uint64_t id = Get(extra, at, 2);
        const size_t size = static_cast<size_t>(Get(extra, at + 2, 2));
        if (at + 4 + size > extra.size())
            return;
        if (id == 1)
        {
            size_t field = at + 4;
            for (uint64_t* value : {&entry.size, &entry.compressedSize, &entry.localOffset})
            {
                if (*value != 0xFFFFFFFF || field + 8 > at + 4 + size)
                    continue;
                *value = Get(extra, field, 8);
                field += 8;
            }
        }
        at += 4 + size;
    }
}

std::string ReadEntries(const std::string& directory, uint64_t count, ZipDirectory& read)
{
    size_t at = 0;
    for (uint64_t index = 0; index < count; ++index)
    {
        if (at + EntrySize > directory.size() || Get(directory, at, 4) != EntrySignature)
            return "the central directory holds fewer than its " + std::to_string(count) + " entries";
        const size_t nameLength = static_cast<size_t>(Get(directory, at + 28, 2));
        const size_t extraLength = static_cast<size_t>(Get(directory, at + 30, 2));
        const size_t commentLength = static_cast<size_t>(Get(directory, at + 32, 2));
        if (at + EntrySize + nameLength + extraLength + commentLength > directory.size())
            return "the central directory is cut short";
        ZipDirectoryEntry entry;
        entry.flags = static_cast<uint16_t>(Get(directory, at + 8, 2));
        entry.method = static_cast<uint16_t>(Get(directory, at + 10, 2));
        entry.compressedSize = Get(directory, at + 20, 4);
        entry.size = Get(directory, at + 24, 4);
        entry.localOffset = Get(directory, at + 42, 4);
        const uint32_t mode = static_cast<uint32_t>(Get(directory, at + 38, 4) >> 16);
        entry.unixModes = (Get(directory, at + 4, 2) >> 8) == Poco::Zip::ZipCommon::HS_UNIX && mode != 0;
        entry.mode = entry.unixModes ? mode : 0;
        entry.storedName = directory.substr(at + EntrySize, nameLength);
        if (!DecodeZipEntryName(entry.storedName, entry.flags, entry.name))
            return "entry " + EscapeOutsideText(entry.storedName) +
                   " is flagged as UTF-8 but its name is not UTF-8";
        ReadZip64Extra(directory.substr(at + EntrySize + nameLength, extraLength), entry);
        read.entries.push_back(entry);
        at += EntrySize + nameLength + extraLength + commentLength;
    }
    if (at != directory.size())
        return "the central directory holds more than its " + std::to_string(count) + " entries";
    return "";
}

// What the archive reader, which walks the file from its first byte, would
// skip or misplace.
std::string UnplaceableEntry(std::istream& in, uint64_t length, const ZipDirectory& read)
{
    std::set<std::string> names;
    uint64_t first = length;
    for (const ZipDirectoryEntry& entry : read.entries)
    {
        // It would stand for the target folder itself.
        if (entry.name.empty())
            return "an entry has no name";
        const std::string name = EscapeOutsideText(entry.name);
        if (!names.insert(entry.name).second)
            return "two entries are named " + name;
        if ((entry.flags & 0x41) != 0)
            return "entry " + name + " is encrypted";
        if (entry.method != 0 && entry.method != 8)
            return "entry " + name + " uses compression method " +
                   std::to_string(entry.method) + ", which is not supported";
        const std::string local = ReadAt(in, length, entry.localOffset, 4);
        if (local.empty() || Get(local, 0, 4) != LocalSignature)
            return "entry " + name + " has no local header at its offset";
        first = std::min(first, entry.localOffset);
    }
    if (!read.entries.empty() && first != 0)
        return std::to_string(first) + " bytes stand before the first entry";
    return "";
}
} // namespace

ZipDirectory ReadZipDirectory(std::istream& in)
{
    ZipDirectory read;
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    const uint64_t length = end < 0 ? 0 : static_cast<uint64_t>(end);
    DirectoryPlace place;
    read.refusal = FindDirectory(in, length, place);
    if (!read.refusal.empty())
        return read;
    const std::string directory = ReadAt(in, length, place.offset, place.size);
    if (directory.size() != place.size)
        read.refusal = "the central directory cannot be read";
    else
        read.refusal = ReadEntries(directory, place.entries, read);
    if (read.refusal.empty())
        read.refusal = UnplaceableEntry(in, length, read);
    if (!read.refusal.empty())
        read.entries.clear();
    return read;
}
} // namespace Quorvel::UpdateManager
