// Fields shared by the application's thread and the timer thread are plain
// integers in the records; every access that may race goes through these.
#pragma once

#include <atomic>

namespace tessel {

template <class T>
inline T LoadRelaxed(T& field)
{
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

template <class T, class V>
inline void StoreRelaxed(T& field, V value)
{
    std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_relaxed);
}

template <class T>
inline T LoadAcquire(T& field)
{
    return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}

template <class T, class V>
inline void StoreRelease(T& field, V value)
{
    std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_release);
}

}  // namespace tessel
