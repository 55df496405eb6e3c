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

// Read-modify-write in both directions: it takes the latest value and publishes
// what came before it, so two threads meeting on one field order themselves.
template <class T, class V>
inline T FetchOrAcqRel(T& field, V bits)
{
    return std::atomic_ref<T>(field).fetch_or(static_cast<T>(bits), std::memory_order_acq_rel);
}

template <class T, class V>
inline T FetchAndRelease(T& field, V bits)
{
    return std::atomic_ref<T>(field).fetch_and(static_cast<T>(bits), std::memory_order_release);
}

template <class T, class V>
inline T FetchAddAcqRel(T& field, V value)
{
    return std::atomic_ref<T>(field).fetch_add(static_cast<T>(value), std::memory_order_acq_rel);
}

}  // namespace tessel
