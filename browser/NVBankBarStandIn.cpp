// TEMPORARY STAND-IN for the bank bar (see the header).
#include "NVBankBarStandIn.h"

#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"

// This class has the same name as the one in browser/NVBankBar.h, so a program can link only one
// of the two implementations.
NVBankBar::NVBankBar (PluginProcessor& p, NVBankBrowser* b) : processor (p), browser (b)
{
    startTimer (1000);
    timerCallback();
}

NVBankBar::~NVBankBar() = default;

void NVBankBar::setPresetName (const juce::String& name)
{
    // An unchanged name causes no repaint.
    if (name == shownName)
        return;
    shownName = name;
    repaint();
}

void NVBankBar::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;
    // Each arrow is a square as wide as the bar is high. At 200 by 20, x below 20 steps back and x
    // from 180 on steps forward. In a bar too narrow for both, the left arrow wins.
    const auto arrow = getHeight();
    if (e.x < arrow)
    {
        if (onStep)
            onStep (-1);
    }
    else if (e.x >= getWidth() - arrow)
    {
        if (onStep)
            onStep (1);
    }
    else if (onNameClicked)
        onNameClicked();
}

void NVBankBar::paint (juce::Graphics& g)
{
    applyPaletteFor (this);
    const auto& palette = UiPalette::current();
    const auto area = getLocalBounds();
    // Must stay the same width as in mouseDown, or the drawn arrows and the pressed ones drift
    // apart.
    const auto arrow = getHeight();
    g.fillAll (palette[8]);
    g.setColour (palette[73]);
    g.drawRect (area, 1);
    g.drawRect (area.withWidth (arrow), 1);
    g.drawRect (area.withTrimmedLeft (area.getWidth() - arrow), 1);
    g.setColour (palette[28]);
    g.setFont (juce::Font ((float)getHeight() * 0.55f));
    g.drawText ("<", area.withWidth (arrow), juce::Justification::centred, false);
    g.drawText (">", area.withTrimmedLeft (area.getWidth() - arrow), juce::Justification::centred, false);
    g.setColour (palette[27]);
    auto nameArea = area.reduced (arrow + 4, 0);
    g.drawText (shownName, nameArea, juce::Justification::centred, true);
    // At 200 by 20 the name area ends at 176, so the dot is centred at 172, 10.
    if (modified)
        g.fillEllipse (
            juce::Rectangle<float> (5.0f, 5.0f).withCentre ({(float)nameArea.getRight() - 4.0f, (float)getHeight() * 0.5f}));
}
