#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

// One-time work of the first instance in a process, before anything reads the settings.
namespace startup
{
/** Runs its step once per object; callers that arrive while it runs wait until it is done. */
class OncePerProcess
{
public:
    template <typename Fn>
    void run (Fn&& step)
    {
        std::call_once (flag,
                        [this, &step]
                        {
                            runs.fetch_add (1);
                            step();
                        });
    }

    int runCount() const noexcept { return runs.load(); }

private:
    std::once_flag flag;
    std::atomic<int> runs { 0 };
};

enum class Step
{
    legacySettings,
    favourites,
    processFlags
};

/** The three steps in their order, each behind its own process-wide guard. */
void runOncePerProcessSteps();
int stepRunCount (Step step);

/** Carries the favourites of the old presets settings file into the favourites list. */
void migrateFavourites();

/** Reads "tooltip_on" and "wheel_on" into the process flags. */
void readProcessFlags();

} // namespace startup
