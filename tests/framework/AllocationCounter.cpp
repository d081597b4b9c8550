#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace allocation_counter
{
std::size_t& threadCount() noexcept
{
    static thread_local std::size_t count = 0;
    return count;
}

bool& threadCounting() noexcept
{
    static thread_local bool counting = false;
    return counting;
}
} // namespace allocation_counter

void* operator new (std::size_t size)
{
    if (allocation_counter::threadCounting())
        ++allocation_counter::threadCount();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
