// The bank bar's arrows: one step through the bank in folder mode, or through the shown view.
#include "browser/NVBankBrowser.h"

#include "platform/Platform.h"
#include "processor/PluginProcessor.h"
#include "store/BankRoot.h"
#include "store/PresetTextRules.h"

namespace
{
// Finds the next or previous readable preset and loads it, wrapping round at both ends.
// stepInFolder sends folder mode to stepThroughBank, which walks the whole bank, and itself walks
// the shown favourites or search rows. Both look for the loaded preset by path, then by name, and
// fall back on rememberedStart when neither finds it. walkFrom then does the moving and skipping,
// and calls back with the row to load.
juce::String currentPathOf (PluginProcessor& processor)
{
    const juce::ScopedLock held (processor.presetStateLock);
    return processor.getCurrentPresetPath();
}

/** The start row from the remembered neighbours, when they belong to this scope. */
int rememberedStart (const juce::Array<juce::File>& list, const NVBankBrowser& b, int direction)
{
    int prevRow = -1, nextRow = -1;
    // Neighbours remembered for another scope are ignored; both rows then stay -1 and the step
    // starts at the first row going forward, or the last going back.
    if (b.stepScope.isNotEmpty() && b.stepScope == b.stepScopeKey())
    {
        if (b.stepPrevPath.isNotEmpty())
            prevRow = list.indexOf (juce::File (b.stepPrevPath));
        if (b.stepNextPath.isNotEmpty())
            nextRow = list.indexOf (juce::File (b.stepNextPath));
    }
    // The missing preset is taken to have stood between its neighbours. With the next one gone and
    // the previous at row 4, a forward step starts at row 5.
    if (direction > 0)
        return nextRow >= 0 ? nextRow : prevRow >= 0 ? prevRow + 1 : 0;
    // The mirror case: with only the next neighbour found at row 4, a backward step starts at row
    // 3.
    return prevRow >= 0 ? prevRow : nextRow >= 0 ? nextRow - 1 : list.size() - 1;
}

/** Walks from n over the list, skipping unreadable files; the index loaded is returned by load. */
template <typename Load>
bool walkFrom (const juce::Array<juce::File>& list, int n, int start, int direction, juce::File& lastSkipped, Load&& load)
{
    const int size = list.size();
    const int step = direction < 0 ? -1 : 1;
    // The limit ends the walk when start is -1, since a wrapped n never equals it.
    for (int tries = 0; tries < size; ++tries)
    {
        // Wrapping comes before the comparison with start. In a list of 3 with start 2, a forward
        // walk goes from 3 to 0, then 1, and stops at 2 without reloading the current preset.
        if (n < 0)
            n = size - 1;
        if (n >= size)
            n = 0;
        if (n == start)
            return false;
        if (NVBankBrowser::isReadablePreset (list[n]))
        {
            load (n);
            return true;
        }
        lastSkipped = list[n];
        n += step;
    }
    return false;
}
} // namespace

void NVBankBrowser::stepInFolder (int direction)
{
    if (! isVisible() && computeFolderStamp() != folderStamp)
        rereadBank();

    const auto path = currentPathOf (processor);
    // With the browser hidden, the list moves to the loaded preset's folder if it shows another
    // one. While it is visible the chosen folder is left alone.
    if (listMode == 0 && ! isVisible() && path.isNotEmpty())
    {
        const auto attributes = platform::getFileAttributes (juce::File (path));
        if (attributes.exists && ! attributes.isFolder && ! presets.contains (juce::File (path)))
            selectFolderOf (juce::File (path));
    }
    if (listMode == 0)
    {
        stepThroughBank (direction);
        return;
    }

    if (presets.isEmpty())
    {
        setStatus (juce::String (listMode == 1 ? "Favorites" : "Search") + " is empty. Pick a folder.");
        return;
    }

    int cur = -1;
    if (path.isNotEmpty())
        for (int i = presets.size(); --i >= 0 && cur < 0;)
            if (presets[i] == juce::File (path))
                cur = i;
    const auto wanted = k4748p::sanitiseNote (loadedName);
    // The name is tried only when the path found no row. If a path is known, the namesake must lie
    // in the same folder, so an equal name elsewhere in the results is not mistaken for it.
    if (cur < 0 && wanted.isNotEmpty())
        for (int i = presets.size(); --i >= 0;)
            if (k4748p::sanitiseNote (presets[i].getFileNameWithoutExtension()) == wanted &&
                (path.isEmpty() || presets[i].getParentDirectory() == juce::File (path).getParentDirectory()))
            {
                cur = i;
                break;
            }

    int n;
    if (cur >= 0)
    {
        updateStepNeighbours (cur);
        n = cur + direction;
    }
    else
    {
        n = rememberedStart (presets, *this, direction);
    }

    // The walk uses a copy, so a load that changes presets cannot alter the list being walked.
    const auto list = presets;
    juce::File lastSkipped;
    if (walkFrom (list,
                  n,
                  cur,
                  direction,
                  lastSkipped,
                  [this, &lastSkipped] (int row)
                  {
                      loadPresetRow (row, false);
                      // Set after the load, so that the skipped file is what the status ends on.
                      if (lastSkipped != juce::File())
                          setStatus (skippedFileMessage (lastSkipped));
                  }))
        return;
    const juce::String tail ("No other preset here can be read.");
    setStatus (lastSkipped != juce::File() ? skippedFileMessage (lastSkipped) + " " + tail : tail);
}

void NVBankBrowser::stepThroughBank (int direction)
{
    auto walk = allBankPresets();
    if (walk.isEmpty())
    {
        setStatus ("The bank has no presets.");
        return;
    }
    if (walk.size() == 1)
    {
        setStatus (walk[0] == k4748p::getDefaultPresetFile() ? "Only the Default is in the bank."
                                                             : "No other preset in the bank.");
        return;
    }

    const auto path = currentPathOf (processor);
    int start = path.isNotEmpty() ? walk.indexOf (juce::File (path)) : -1;
    const auto wanted = k4748p::sanitiseNote (loadedName);
    if (start < 0 && wanted.isNotEmpty())
    {
        auto named = [&] (const juce::File& f) { return k4748p::sanitiseNote (f.getFileNameWithoutExtension()) == wanted; };
        // Without a path, a namesake in the shown list is preferred; only if there is none does
        // the next loop accept one from anywhere in the bank.
        for (int i = 0; i < walk.size() && start < 0; ++i)
            if (named (walk[i]) && (path.isEmpty() ? presets.contains (walk[i])
                                                   : walk[i].getParentDirectory() == juce::File (path).getParentDirectory()))
                start = i;
        if (start < 0 && path.isEmpty())
            for (int i = 0; i < walk.size() && start < 0; ++i)
                if (named (walk[i]))
                    start = i;
    }
    const int n = start >= 0 ? start + direction : rememberedStart (walk, *this, direction);

    juce::File lastSkipped;
    bool placed = true;
    const bool loaded = walkFrom (walk,
                                  n,
                                  start,
                                  direction,
                                  lastSkipped,
                                  [&] (int index)
                                  {
                                      const auto p = walk[index];
                                      // The index counts through the whole bank but loadPresetRow
                                      // takes a row of presets, so the file's folder is shown
                                      // first and its row looked up there.
                                      const int row = selectFolderOf (p) ? presets.indexOf (p) : -1;
                                      if (row < 0)
                                      {
                                          placed = false;
                                          return;
                                      }
                                      // The override points at the local walk, so it must be put
                                      // back before this function returns or it would dangle.
                                      auto* previous = stepListOverride;
                                      stepListOverride = &walk;
                                      loadPresetRow (row, false);
                                      stepListOverride = previous;
                                      if (lastSkipped != juce::File())
                                          setStatus (skippedFileMessage (lastSkipped));
                                  });
    if (loaded && placed)
        return;

    // A readable preset that its folder's list cannot show is reported too, never a silent end.
    const juce::String tail ("No other preset in the bank can be read.");
    setStatus (lastSkipped != juce::File() ? skippedFileMessage (lastSkipped) + " " + tail : tail);
}
