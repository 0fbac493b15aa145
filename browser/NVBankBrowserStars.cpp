// Stars given by dropping a preset on the Favorites row.
#include "browser/NVBankBrowser.h"

#include "platform/Platform.h"
#include "store/Favourites.h"

// Stars the dropped file after checking that it still exists and has no star yet, then reloads the
// favourites and redraws both lists. Each way out leaves a status text.
void NVBankBrowser::dropOnFavourites (const juce::File& file)
{
    const auto name = "\"" + file.getFileNameWithoutExtension() + "\"";

    if (file == juce::File() || ! platform::getFileAttributes (file).isRegularFile)
    {
        setStatus (name + " is gone (deleted or moved outside K4748). It was not starred.");
        markPathDirty (file);
        rereadBank();
        return;
    }
    // The store call below is a toggle, so without this test a second drop would take the star
    // away.
    if (k4748p::isFavourite (file))
    {
        setStatus (name + " is already a favorite. Click its star to remove it.");
        return;
    }

    juce::String error;
    k4748p::toggleFavourite (file, error);
    if (error.isNotEmpty())
    {
        setStatus (error);
        return;
    }

    reloadFavourites();
    if (listMode != 0)
        postRefresh();
    repaint();
    presetList.repaint();
    categoryList.repaint();
    setStatus (name + " is now a favorite; the file did not move.");
}
