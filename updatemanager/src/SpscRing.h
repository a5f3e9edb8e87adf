#pragma once

#include <atomic>
#include <cstddef>

namespace Quorvel::UpdateManager
{
// Bounded lock-free FIFO for exactly one producer thread and one consumer
// thread: Push only on the producer, Pop only on the consumer. One slot stays
// free so that "full" and "empty" differ, hence Capacity + 1 slots.
template <class T, size_t Capacity>
class SpscRing
{
public:
    static constexpr size_t Slots = Capacity + 1;

    // False (ring unchanged) when Capacity values wait.
    bool Push(const T& value)
    {
        const size_t write = writeIndex.load(std::memory_order_relaxed);
        const size_t next = Advance(write);
        // Acquire pairs with the consumer's release: the slot it freed has been read.
        if (next == readIndex.load(std::memory_order_acquire))
            return false;
        slots[write] = value;
        writeIndex.store(next, std::memory_order_release);
        return true;
    }

    // False (value untouched) when the ring is empty.
    bool Pop(T& value)
    {
        const size_t read = readIndex.load(std::memory_order_relaxed);
        // Acquire pairs with the producer's release: the slot's value is visible.
        if (read == writeIndex.load(std::memory_order_acquire))
            return false;
        value = slots[read];
        readIndex.store(Advance(read), std::memory_order_release);
        return true;
    }

private:
    static constexpr size_t CacheLine = 64;

    static size_t Advance(size_t index) { return index + 1 == Slots ? 0 : index + 1; }

    // Each index on a line of its own, so the two threads do not false-share.
    alignas(CacheLine) std::atomic<size_t> readIndex{0};
    alignas(CacheLine) std::atomic<size_t> writeIndex{0};
    alignas(CacheLine) T slots[Slots]{};
};
} // namespace Quorvel::UpdateManager
