// The side file of a partial download as a tampered folder may hold it; a
// record that reads is written back and reads the same.
#include "tests/fuzz/FuzzFiles.h"

#include "updatemanager/src/PartialRecord.h"

#include <cstdint>
#include <cstdlib>

using namespace Quorvel::UpdateManager;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Quorvel::Fuzzing::FormatAndDropLogLines();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const boost::filesystem::path installer = Quorvel::Fuzzing::FuzzFolder() / "setup.exe";
    Quorvel::Fuzzing::WriteInput(PartialRecordPath(installer), data, size);
    PartialRecord record;
    if (!ReadPartialRecord(installer, record))
        return 0;
    record.IsFor(record.url, record.size, record.checksum);
    if (!WritePartialRecord(installer, record).empty())
        return 0;
    PartialRecord again;
    if (!ReadPartialRecord(installer, again) || again.url != record.url ||
        again.size != record.size || again.checksum != record.checksum ||
        again.validator != record.validator)
        std::abort();
    return 0;
}
