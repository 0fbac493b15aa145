// Built into the checked test bundle only. With TIDEWELL_TEST_LEAK_ONE_COMPONENT=1 the module
// leaks one component as it loads, so the host test can show that its leak check catches it.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>

namespace
{
struct DeliberateLeak
{
    DeliberateLeak()
    {
        if (const char* value = std::getenv ("TIDEWELL_TEST_LEAK_ONE_COMPONENT");
            value != nullptr && std::strcmp (value, "1") == 0)
            leaked = new juce::Component ("deliberately leaked");
    }

    juce::Component* leaked = nullptr;
};

const DeliberateLeak deliberateLeak;
} // namespace
