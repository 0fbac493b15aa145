/*
 * Shows a question above two buttons and passes the answer to onConfirm or onCancel. The width
 * sets the scale, from which resized() places the buttons and messageArea() the text; both count
 * from the same margins, so a change to the button row must be made in both.
 */
#include "browser/WarningInlinePanel.h"

#include "dsp/util/IntegerMath.h"
#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"

BrowserWarningPanel::BrowserWarningPanel()
{
    okButton.setLookAndFeel (&okLookAndFeel);
    cancelButton.setLookAndFeel (&cancelLookAndFeel);

    // Each action runs through a copy: it may replace or clear the member while it runs.
    okButton.onClick = [this]
    {
        // OK doesn't hide the panel by itself; that is left to onConfirm.
        if (auto confirm = onConfirm)
            confirm();
    };
    cancelButton.onClick = [this]
    {
        // A set onCancel takes over completely, hiding included. Without one, CANCEL just hides
        // the panel.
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
    // The look-and-feels are members too, so the buttons drop them before they are destroyed.
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

int BrowserWarningPanel::R (double designLength) const noexcept
{
    return (int) k4748dsp::roundHalfToEven (designLength * scale());
}

juce::Rectangle<int> BrowserWarningPanel::messageArea() const
{
    // The 32 is the button height of 24 plus a gap of 8. At 576 x 140 the text runs from 12 to 96
    // and the buttons from 104 to 128.
    return {R (16), R (12), juce::jmax (0, getWidth() - 2 * R (16)), juce::jmax (0, getHeight() - 2 * R (12) - R (32))};
}

void BrowserWarningPanel::paint (juce::Graphics& g)
{
    applyPaletteFor (this);
    const auto& p = UiPalette::current();
    const auto s = (float) scale();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (p[3]);
    g.fillRoundedRectangle (bounds, 6.0f * s);
    g.setColour (p[69]);
    g.drawRoundedRectangle (bounds, 6.0f * s, 1.4f * s);

    g.setColour (p[23]);
    g.setFont (juce::Font (12.0f * s));
    g.drawFittedText (message, messageArea(), juce::Justification::centredTop, maxMessageLines);
}

void BrowserWarningPanel::resized()
{
    const int h = juce::jmin (juce::jmax (0, getHeight() - 2 * R (12)), R (24));
    const int left = R (16);
    int rest = juce::jmax (0, getWidth() - 2 * R (16));
    const int y = getHeight() - R (12) - h;

    // Placed from the right: at width 576 CANCEL starts at 470 and OK at 372, with 8 between them.
    const int cancelW = juce::jmin (rest, R (90));
    rest -= cancelW;
    cancelButton.setBounds (left + rest, y, cancelW, h);
    rest -= juce::jmin (rest, R (8));
    const int okW = juce::jmin (rest, R (90));
    okButton.setBounds (left + rest - okW, y, okW, h);
}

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
