#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <pthread.h>

namespace
{
// One watched thread at a time. No thread-local storage here: sanitizer runtimes allocate
// before a thread's storage exists.
std::atomic<bool> watching { false };
std::atomic<pthread_t> watchedThread {};
std::atomic<std::size_t> watchedAllocations { 0 };
std::atomic<int> openCounters { 0 };

void note() noexcept
{
    if (watching.load (std::memory_order_relaxed) && pthread_equal (pthread_self(), watchedThread.load (std::memory_order_relaxed)))
        watchedAllocations.fetch_add (1, std::memory_order_relaxed);
}

void* countedAllocate (std::size_t size)
{
    note();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAllocateAligned (std::size_t size, std::align_val_t alignment)
{
    note();
    const auto align = static_cast<std::size_t> (alignment);
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t alignment) { return countedAllocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return countedAllocateAligned (size, alignment); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace testsupport
{
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
{
    if (openCounters.fetch_add (1) == 0)
    {
        watchedThread.store (pthread_self());
        watching.store (true);
    }
    start = watchedAllocations.load();
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept
{
    if (openCounters.fetch_sub (1) == 1)
        watching.store (false);
}

std::size_t ScopedAllocationCounter::count() const noexcept
{
    return watchedAllocations.load() - start;
}

} // namespace testsupport
