#pragma once

#include <atomic>
#include <mutex>

// Lazily created process-wide instance of T. Creation and deletion are
// serialised by a mutex of T's own; reading an existing instance takes no lock.
// T declares CSingleton<T> a friend so its constructor can stay private.
template <class T>
class CSingleton
{
public:
    static T* Instance()
    {
        (void)&reaper; // instantiates the exit-time clean-up for T
        T* existing = instance.load(std::memory_order_acquire);
        if (existing != nullptr)
            return existing;
        std::lock_guard<std::mutex> lock(mutex);
        existing = instance.load(std::memory_order_relaxed);
        if (existing == nullptr)
        {
            existing = new T();
            instance.store(existing, std::memory_order_release);
        }
        return existing;
    }

    static bool HasInstance() { return instance.load(std::memory_order_acquire) != nullptr; }

    // Deletes the instance under the lock; a later Instance() creates a new one.
    static void DestroyInstance()
    {
        if (instance.load(std::memory_order_acquire) == nullptr)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        T* taken = instance.exchange(nullptr, std::memory_order_acq_rel);
        delete taken;
    }

    CSingleton(const CSingleton&) = delete;
    CSingleton& operator=(const CSingleton&) = delete;

protected:
    CSingleton() = default;
    virtual ~CSingleton() = default;

private:
    struct Reaper
    {
        ~Reaper() { CSingleton<T>::DestroyInstance(); }
    };

    inline static std::atomic<T*> instance{nullptr};
    inline static std::mutex mutex;
    inline static Reaper reaper;
};
