// TEMPORARY STAND-IN for the bank browser (see the header).
#include "NVBankBrowserStandIn.h"

#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"

// Remembers the loaded preset's name and paints it in an outlined box. setLoadedPresetName stores
// the name and asks for a repaint, and paint reads it back; stepping, closing the save panel and
// rereading the bank do nothing.
NVBankBrowser::NVBankBrowser (PluginProcessor& p) : processor (p) {}

NVBankBrowser::~NVBankBrowser() = default;

void NVBankBrowser::setOpen (bool show)
{
    setVisible (show);
}

void NVBankBrowser::stepInFolder (int) {}

void NVBankBrowser::setLoadedPresetName (const juce::String& name)
{
    loadedName = name;
    repaint();
}

juce::String NVBankBrowser::getLoadedPresetName() const
{
    return loadedName;
}

void NVBankBrowser::closeSavePanel() {}

void NVBankBrowser::rereadBank() {}

void NVBankBrowser::applyThemeColours()
{
    // Only counts the calls, for getThemeRestyles to report; it asks for no repaint.
    ++themeRestyles;
}

void NVBankBrowser::paint (juce::Graphics& g)
{
    applyPaletteFor (this);
    const auto& palette = UiPalette::current();
    g.fillAll (palette[4]);
    g.setColour (palette[69]);
    g.drawRect (getLocalBounds(), 1);
    g.setColour (palette[24]);
    g.setFont (juce::Font (14.0f));
    g.drawText ("BANK BROWSER (stand-in): " + loadedName, getLocalBounds().reduced (8), juce::Justification::topLeft, true);
}
