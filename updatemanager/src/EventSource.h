#pragma once

#include <set>

namespace Quorvel
{
template <class E>
class IEventListener
{
public:
    virtual ~IEventListener() = default;
    virtual void OnEvent(const E& event) = 0;
};

// Synchronous delivery on the raising thread, in increasing listener address
// order. Not thread-safe: add, remove and raise on one thread. The source does
// not own its listeners; a listener removes itself before it is destroyed, and
// must not add or remove listeners of the same source from OnEvent.
template <class E>
class EventSource
{
public:
    virtual ~EventSource() = default;

    void AddListener(IEventListener<E>* listener) { listeners.insert(listener); }
    void RemoveListener(IEventListener<E>* listener) { listeners.erase(listener); }

    void Raise(const E& event)
    {
        for (IEventListener<E>* listener : listeners)
            if (listener != nullptr)
                listener->OnEvent(event);
    }

private:
    std::set<IEventListener<E>*> listeners;
};
} // namespace Quorvel
