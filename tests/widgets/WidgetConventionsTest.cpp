// What every widget shares: hooks called through copies, the wheel flag, deadlines on the test clock.
#include "widgets/WidgetConventions.h"

#include <gtest/gtest.h>

namespace
{
double fakeNow = 0.0;
double fakeClock() noexcept
{
    return fakeNow;
}
} // namespace

TEST (WidgetConventions, HookMayClearItselfWhileItRuns)
{
    std::function<void (const juce::String&)> hook;
    juce::StringArray seen;
    hook = [&] (const juce::String& text)
    {
        hook = nullptr; // would destroy the running closure without the copy
        seen.add (text);
    };

    widgetrules::hoverEnter (hook, "help");
    EXPECT_EQ (seen, juce::StringArray ({"help"}));
    EXPECT_FALSE (hook);

    // Empty hooks are never called.
    widgetrules::hoverExit (hook);
    widgetrules::callHook (std::function<void()>());
    EXPECT_EQ (seen.size(), 1);
}

TEST (WidgetConventions, WheelFlagAndDeadlines)
{
    const auto saved = processflags::wheel.load();
    processflags::wheel = 0;
    EXPECT_FALSE (widgetrules::wheelMovesValues());
    processflags::wheel = 1;
    EXPECT_TRUE (widgetrules::wheelMovesValues());
    processflags::wheel = saved;

    platform::setClockOverride (fakeClock);
    fakeNow = 1000.0;
    const auto deadline = widgetrules::nowMillis() + 250.0;
    EXPECT_TRUE (widgetrules::deadlineRunning (deadline));
    fakeNow = 1249.9;
    EXPECT_TRUE (widgetrules::deadlineRunning (deadline));
    fakeNow = 1250.0;
    EXPECT_FALSE (widgetrules::deadlineRunning (deadline));
    platform::setClockOverride (nullptr);
}
