/*
 * Replaces the global allocation operators with malloc and free so a thread can count its own
 * allocations. While that thread's counting flag is set, each plain or nothrow new adds one to its
 * thread-local count. Deletes are not counted.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace allocation_counter
{
// A function-local thread_local gives each thread its own counter, starting at zero on first use,
// so counting needs no locking.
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
    // A zero-byte request still takes one byte, so new never returns null for size 0. A null from
    // malloc becomes bad_alloc.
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

// The nothrow forms too: the library's temporary buffers take nothrow memory and give it back
// through the plain delete above, which must match what allocated it.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (allocation_counter::threadCounting())
        ++allocation_counter::threadCount();
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}

void operator delete (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}
