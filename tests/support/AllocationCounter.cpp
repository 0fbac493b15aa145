#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TIDEWELL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define TIDEWELL_SANITIZER_ALLOCATOR 1
 #endif
#endif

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
} // namespace

#if TIDEWELL_SANITIZER_ALLOCATOR
//==============================================================================
// The sanitizer owns malloc and operator new here; its allocator calls this hook for every
// allocation, whichever function made it.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void onSanitizerMalloc (const volatile void*, std::size_t) { note(); }
void onSanitizerFree (const volatile void*) {}

struct HookInstaller
{
    HookInstaller() noexcept { __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree); }
} hookInstaller;
} // namespace

 #if defined(__SANITIZE_THREAD__)
// ThreadSanitizer runs the hook for malloc, calloc, realloc and operator new only: the aligned
// forms are counted on their way into its own functions.
extern "C"
{
void* __interceptor_memalign (std::size_t, std::size_t);
void* __interceptor_aligned_alloc (std::size_t, std::size_t);
int __interceptor_posix_memalign (void**, std::size_t, std::size_t);
void* __interceptor_valloc (std::size_t);
void* __interceptor_pvalloc (std::size_t);

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    note();
    return __interceptor_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    note();
    return __interceptor_aligned_alloc (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    note();
    return __interceptor_posix_memalign (result, alignment, size);
}

void* valloc (std::size_t size) noexcept
{
    note();
    return __interceptor_valloc (size);
}

void* pvalloc (std::size_t size) noexcept
{
    note();
    return __interceptor_pvalloc (size);
}
} // extern "C"
 #endif

#else
//==============================================================================
// The C library's allocator, counted at its entry points: operator new, JUCE's HeapBlock and
// any C code all end up here. The work is glibc's own, so memory from either side frees on the other.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);

void* malloc (std::size_t size) noexcept
{
    note();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    note();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    // Shrinking or growing may move the block: either way the allocator ran.
    note();
    return __libc_realloc (p, size);
}

void* reallocarray (void* p, std::size_t count, std::size_t size) noexcept
{
    std::size_t total = 0;
    if (__builtin_mul_overflow (count, size, &total))
        return nullptr;
    note();
    return __libc_realloc (p, total);
}

void free (void* p) noexcept { __libc_free (p); }

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    note();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    note();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    note();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void* valloc (std::size_t size) noexcept
{
    note();
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size) noexcept
{
    note();
    return __libc_pvalloc (size);
}
} // extern "C"

//==============================================================================
// operator new goes through the counted malloc, so each allocation counts once.
namespace
{
void* allocateOrThrow (std::size_t size)
{
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t> (alignment);
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif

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
