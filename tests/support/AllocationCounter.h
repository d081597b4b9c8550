#pragma once

#include <cstddef>

/** Counts the global operator new calls made on the calling thread while a ScopedCount lives,
    for checks that real-time code allocates nothing. */
namespace allocation_counter
{
std::size_t& threadCount() noexcept;
bool& threadCounting() noexcept;

struct ScopedCount
{
    ScopedCount() noexcept
    {
        threadCount() = 0;
        threadCounting() = true;
    }
    ~ScopedCount() { threadCounting() = false; }
    std::size_t count() const noexcept { return threadCount(); }
};
} // namespace allocation_counter
