/*
 * Reads the time from a replaceable source, or from the platform's counter while none is set.
 * Relaxed order is enough because the pointer publishes no other data.
 */
#include "editor/EditorClock.h"

#include "platform/Platform.h"

#include <atomic>

namespace editorclock
{
namespace
{
std::atomic<Source> source{nullptr};
}

std::uint32_t now() noexcept
{
    if (auto* s = source.load (std::memory_order_relaxed))
        return s();
    return platform::millisecondCounter();
}

void setSource (Source newSource) noexcept
{
    source.store (newSource, std::memory_order_relaxed);
}
} // namespace editorclock
