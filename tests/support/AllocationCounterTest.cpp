/*
 * Checks the allocation counter from two sides: another thread's allocations stay out of the
 * count, and each C allocation function or JUCE buffer tried adds exactly one. The second test
 * runs a table of allocation functions, giving every case its own counter, then measures two JUCE
 * buffers under one shared counter.
 */
#include "AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Called through volatile pointers, so the compiler cannot drop a malloc and free pair.
void* (*volatile cMalloc) (std::size_t) = std::malloc;
void* (*volatile cCalloc) (std::size_t, std::size_t) = std::calloc;
void* (*volatile cRealloc) (void*, std::size_t) = std::realloc;
void* (*volatile cAlignedAlloc) (std::size_t, std::size_t) = std::aligned_alloc;
int (*volatile cPosixMemalign) (void**, std::size_t, std::size_t) = posix_memalign;
void (*volatile cFree) (void*) = std::free;
// Where a buffer's address goes, so its allocation cannot be dropped either.
void* volatile escaped = nullptr;
} // namespace

TEST (AllocationCounter, SeesAllocationsOnThisThreadOnly)
{
    // The thread is created before the counter opens, because starting a std::thread can itself
    // allocate here. The flag then holds back its malloc until counting is under way.
    std::atomic<bool> go { false };
    std::thread other ([&go]
    {
        while (! go.load())
            std::this_thread::yield();
        cFree (cMalloc (64));
    });

    testsupport::ScopedAllocationCounter counter;
    EXPECT_EQ (counter.count(), 0u);

    auto p = std::make_unique<int> (3);
    std::vector<double> v (16);
    // One allocation for the int and one for the vector's 16 doubles, which are sized up front and
    // never regrown.
    EXPECT_EQ (counter.count(), 2u);

    go = true;
    // Joining first guarantees that the other thread's malloc has happened before the count is
    // read again.
    other.join();
    EXPECT_EQ (counter.count(), 2u);
}

TEST (AllocationCounter, CatchesTheCLibraryAllocatorAndJuceBuffers)
{
    struct Case
    {
        const char* name;
        void* (*allocate) (void* earlierBlock); // the earlier block is taken over only by realloc
        bool takesEarlierBlock;
    };
    const Case cases[] = {
        { "malloc", [] (void*) { return cMalloc (100); }, false },
        { "calloc", [] (void*) { return cCalloc (10, 10); }, false },
        { "realloc of nothing", [] (void*) { return cRealloc (nullptr, 100); }, false },
        { "realloc growing a block", [] (void* earlier) { return cRealloc (earlier, 1 << 16); }, true },
        { "aligned_alloc", [] (void*) { return cAlignedAlloc (64, 256); }, false },
        { "posix_memalign", [] (void*)
          {
              void* p = nullptr;
              // posix_memalign reports through its return code, so a failure is turned into null
              // for the shared check below.
              return cPosixMemalign (&p, 64, 256) == 0 ? p : nullptr;
          },
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Allocated before the counter opens, so that only the call under test is counted.
        void* earlier = cMalloc (16);
        void* p = nullptr;
        std::size_t seen = 0;
        {
            testsupport::ScopedAllocationCounter counter;
            p = c.allocate (earlier);
            // Stored while the scope is open, so the checks that follow run outside the counted
            // region.
            seen = counter.count();
        }
        EXPECT_NE (p, nullptr);
        EXPECT_EQ (seen, 1u);
        cFree (p);
        // After a successful realloc the earlier block belongs to the allocator again, and freeing
        // it here would be a double free.
        if (! c.takesEarlierBlock)
            cFree (earlier);
    }

    // JUCE's buffers take their memory with malloc, not operator new.
    testsupport::ScopedAllocationCounter counter;
    juce::HeapBlock<float> block (1024);
    escaped = block.get();
    EXPECT_EQ (counter.count(), 1u);
    juce::AudioBuffer<float> buffer (2, 512);
    escaped = buffer.getWritePointer (1);
    // Both channels share one block, so the total rises from 1 to 2 and not to 3.
    EXPECT_EQ (counter.count(), 2u);
}
