/*
 * Paints the snapshot stretched over the layer, if there is one, then a tint at alpha 115, then
 * the shadow around hole. The order matters: the tint would dull a shadow drawn before it.
 */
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
    applyPaletteFor (this);
    const auto& p = UiPalette::current();

    if (snapshot.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (snapshot, getLocalBounds().toFloat());
    }

    g.setColour (p[15].withAlpha ((juce::uint8) 115));
    g.fillAll();

    // A panel 480 wide gets a radius of 16; an empty hole gets no shadow.
    if (hole.getWidth() > 0 && hole.getHeight() > 0)
        juce::DropShadow (p[15].withAlpha ((juce::uint8) 217), shadowRadius (hole), {}).drawForRectangle (g, hole);
}
