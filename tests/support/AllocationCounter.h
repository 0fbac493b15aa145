#pragma once

#include <atomic>
#include <cstddef>

// Counts heap allocations made on the calling thread while a scope is open.
// The test binary replaces the global operator new to feed it.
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
