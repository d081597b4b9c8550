#pragma once

#include <atomic>
#include <thread>

namespace kvb
{

/** Takes an int flag from 0 to 1: one attempt, 20 more in a tight loop, then
    attempts with a yield of the time slice before each. Never on the audio
    thread: the audio side only ever tries once (tryLockFlag). */
inline void lockFlag (std::atomic<int>& flag) noexcept
{
    auto attempt = [&flag]
    {
        int expected = 0;
        return flag.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    };

    if (attempt())
        return;
    for (int i = 0; i < 20; ++i)
        if (attempt())
            return;
    for (;;)
    {
        std::this_thread::yield();
        if (attempt())
            return;
    }
}

/** One compare-and-swap from 0 to 1; true when the flag was taken. */
inline bool tryLockFlag (std::atomic<int>& flag) noexcept
{
    int expected = 0;
    return flag.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

inline void unlockFlag (std::atomic<int>& flag) noexcept
{
    flag.store (0, std::memory_order_release);
}

/** Holds a flag taken with lockFlag for the scope. */
class ScopedFlagLock
{
public:
    explicit ScopedFlagLock (std::atomic<int>& f) noexcept : flag (f) { lockFlag (flag); }
    ~ScopedFlagLock() { unlockFlag (flag); }
    ScopedFlagLock (const ScopedFlagLock&) = delete;
    ScopedFlagLock& operator= (const ScopedFlagLock&) = delete;

private:
    std::atomic<int>& flag;
};

} // namespace kvb
