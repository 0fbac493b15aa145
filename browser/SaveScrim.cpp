#include "browser/SaveScrim.h"

#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"

BrowserSaveScrim::BrowserSaveScrim()
{
    setInterceptsMouseClicks (true, false);
    setVisible (false);
}

void BrowserSaveScrim::paint (juce::Graphics& g)
{
    // The blurred picture comes with the panels; until then a plain darkening.
    applyPaletteFor (this);
    if (snapshot.isValid())
        g.drawImage (snapshot, getLocalBounds().toFloat());
    g.setColour (UiPalette::current()[15].withAlpha ((juce::uint8)115));
    g.fillAll();
}
