#pragma once

#include "platform/Platform.h"
#include "processor/ProcessFlags.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>

// Small rules every widget follows, written once.
namespace widgetrules
{
/** Calls a hook through a copy, so the hook may replace or clear the member it came from.
    An empty hook is never called. */
template <typename Hook, typename... Args> void callHook (const Hook& hook, Args&&... args)
{
    if (! hook)
        return;

    auto copy = hook;
    copy (std::forward<Args> (args)...);
}

using HoverHook = std::function<void (const juce::String&)>;

/** Hover help on entering (the widget's text) and leaving (the empty text). */
inline void hoverEnter (const HoverHook& hook, const juce::String& helpText)
{
    callHook (hook, helpText);
}
inline void hoverExit (const HoverHook& hook)
{
    callHook (hook, juce::String());
}

/** The process-wide wheel option, read with a plain load: 0 means the wheel moves no value. */
inline bool wheelMovesValues() noexcept
{
    return processflags::wheel.load (std::memory_order_relaxed) != 0;
}

/** Milliseconds for the widgets' highlight and animation deadlines; tests drive the clock. */
inline double nowMillis() noexcept
{
    return platform::highResolutionMillis();
}

/** True while a deadline taken from nowMillis() has not passed. */
inline bool deadlineRunning (double deadlineMs) noexcept
{
    return nowMillis() < deadlineMs;
}
} // namespace widgetrules
