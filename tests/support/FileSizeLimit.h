#pragma once

#include <cstdint>

namespace Quorvel::Testing
{
// While it lives, this process cannot write a file past `bytes`: the write
// fails with EFBIG instead of raising SIGXFSZ, as a full disk would fail it.
// POSIX only (setrlimit); restores the limit and the signal when it goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    uint64_t previousSoft = 0;
    void (*previousHandler)(int) = nullptr;
};
} // namespace Quorvel::Testing
