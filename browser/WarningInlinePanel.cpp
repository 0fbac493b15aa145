#include "browser/WarningInlinePanel.h"

#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"

BrowserWarningPanel::BrowserWarningPanel()
{
    okButton.setLookAndFeel (&okLookAndFeel);
    cancelButton.setLookAndFeel (&cancelLookAndFeel);

    // Each action runs through a copy: it may replace or clear the member while it runs.
    okButton.onClick = [this]
    {
        if (auto confirm = onConfirm)
            confirm();
    };
    cancelButton.onClick = [this]
    {
        if (auto cancel = onCancel)
            cancel();
        else
            setVisible (false);
    };

    for (auto* button : {&okButton, &cancelButton})
    {
        button->setMouseClickGrabsKeyboardFocus (false);
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }
    setVisible (false);
}

BrowserWarningPanel::~BrowserWarningPanel()
{
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void BrowserWarningPanel::paint (juce::Graphics& g)
{
    // The message layout comes with the panels' own layout.
    applyPaletteFor (this);
    const auto& p = UiPalette::current();
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (p[3]);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (p[69]);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
}

void BrowserWarningPanel::resized() {}

void BrowserWarningPanel::visibilityChanged()
{
    if (auto hook = onVisibilityChanged)
        hook (isVisible());
}

void BrowserWarningPanel::broughtToFront()
{
    if (auto hook = onBroughtToFront)
        hook();
}
