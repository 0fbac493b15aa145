/*
 * Keeps one list of windows and their palette actions, oldest first, and picks the action to run
 * for a component. Registering moves a window to the end, and pruning sets up the fallback that
 * runs the newest live entry's action. The list and the fallback are shared state without a lock.
 */
#include "PaletteRegistry.h"

#include <algorithm>
#include <vector>

namespace
{
struct PaletteSource
{
    const juce::Component* component; // never dereferenced: it may be gone
    std::function<bool()> alive;
    std::function<void()> apply;
    const void* identity; // address of the most-derived object
};

std::vector<PaletteSource>& sources()
{
    static std::vector<PaletteSource> list;
    return list;
}

std::function<void()>& defaultInstaller()
{
    static std::function<void()> installer;
    return installer;
}

const void* identityOf (const juce::Component* component)
{
    // Casting to void gives the address of the whole object, so pointers to different bases of it
    // compare equal.
    return dynamic_cast<const void*> (component);
}
} // namespace

void registerPaletteSource (juce::Component* window, std::function<void()> apply)
{
    if (window == nullptr || ! apply)
        return;

    auto& list = sources();
    // Erased here and appended below, so a window that registers again becomes the newest.
    std::erase_if (list, [window] (const PaletteSource& s) { return s.component == window; });

    juce::Component::SafePointer<juce::Component> weak (window);
    list.push_back ({window, [weak] { return weak != nullptr; }, std::move (apply), identityOf (window)});
    prunePaletteRegistry();
}

void unregisterPaletteSource (const juce::Component* window)
{
    // Compares plain pointers, which doesn't touch the window and so works while it is being
    // destroyed.
    std::erase_if (sources(), [window] (const PaletteSource& s) { return s.component == window; });
}

void prunePaletteRegistry()
{
    auto& list = sources();
    std::erase_if (list, [] (const PaletteSource& s) { return ! s.alive(); });

    if (list.empty())
    {
        defaultInstaller() = nullptr;
        return;
    }

    defaultInstaller() = []
    {
        auto& all = sources();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
        {
            if (it->alive())
            {
                const auto apply = it->apply; // the action may register or prune
                apply();
                return;
            }
        }
    };
}

void applyPaletteFor (const juce::Component* component)
{
    auto& list = sources();

    if (component != nullptr && ! list.empty())
    {
        // Walks outwards, so the nearest registered ancestor wins over an outer one.
        for (auto* candidate = component; candidate != nullptr; candidate = candidate->getParentComponent())
        {
            const auto identity = identityOf (candidate);
            const auto found = std::find_if (
                list.begin(), list.end(), [identity] (const PaletteSource& s) { return s.identity == identity && s.alive(); });
            if (found != list.end())
            {
                // Copied first, since the action may change the list and invalidate found.
                const auto apply = found->apply;
                apply();
                return;
            }
        }
    }

    if (const auto installer = defaultInstaller())
        installer();
}
