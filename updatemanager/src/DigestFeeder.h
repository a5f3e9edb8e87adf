#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Quorvel::UpdateManager
{
class RunningDigest;

// Feeds a RunningDigest on a thread of its own, so that hashing a download
// overlaps receiving and writing it. One thread calls Update; it copies the
// bytes and returns, waiting only while MaxQueued blocks are still unhashed,
// which holds the backlog (and the wait once the last byte is in) to a few
// blocks. The destructor waits until every byte given is in the digest; the
// digest must not be touched before that.
class DigestFeeder
{
public:
    static constexpr size_t MaxQueued = 8;

    explicit DigestFeeder(RunningDigest& digest);
    ~DigestFeeder();
    DigestFeeder(const DigestFeeder&) = delete;
    DigestFeeder& operator=(const DigestFeeder&) = delete;

    void Update(const char* data, size_t size);

private:
    void Run();

    RunningDigest& digest;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<char>> queued; // guarded by lock
    std::vector<std::vector<char>> spare; // emptied blocks for reuse; guarded by lock
    bool ending = false;                  // guarded by lock
    std::thread worker;
};
} // namespace Quorvel::UpdateManager
