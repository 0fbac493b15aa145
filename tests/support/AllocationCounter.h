#pragma once

#include <atomic>
#include <cstddef>

// Counts heap allocations made on the calling thread while a scope is open: operator new and
// the C library's malloc, calloc, realloc and aligned forms alike. The test binary replaces
// those functions; in sanitizer builds the sanitizer's allocator hook feeds the count instead.
namespace testsupport
{
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    std::size_t count() const noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::size_t start;
};

} // namespace testsupport
