#include "updatemanager/src/DigestFeeder.h"

#include "updatemanager/src/RunningDigest.h"

#include <utility>

namespace Quorvel::UpdateManager
{
DigestFeeder::DigestFeeder(RunningDigest& digest) : digest(digest)
{
    // Started last: every member it touches exists by then.
    worker = std::thread(&DigestFeeder::Run, this);
}

DigestFeeder::~DigestFeeder()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        ending = true;
    }
    changed.notify_all();
    worker.join();
}

void DigestFeeder::Update(const char* data, size_t size)
{
    std::unique_lock<std::mutex> guard(lock);
    // The block being hashed has already left the queue, so up to nine can be unhashed: eight
    // queued and one in work.
    changed.wait(guard, [this] { return queued.size() < MaxQueued; });
    std::vector<char> block;
    if (!spare.empty())
    {
        block = std::move(spare.back());
        spare.pop_back();
    }
    block.assign(data, data + size);
    queued.push_back(std::move(block));
    guard.unlock();
    changed.notify_all();
}

void DigestFeeder::Run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        changed.wait(guard, [this] { return ending || !queued.empty(); });
        // Ending alone doesn't stop the loop; it returns only once the queue is drained.
        if (queued.empty())
            return;
        std::vector<char> block = std::move(queued.front());
        queued.pop_front();
        // Hashed without the lock, so that the writer can queue the next block meanwhile.
        guard.unlock();
        changed.notify_all();
        digest.Update(block.data(), block.size());
        guard.lock();
        spare.push_back(std::move(block));
    }
}
} // namespace Quorvel::UpdateManager
