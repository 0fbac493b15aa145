/*
 * Wraps a vertical slider and paints a caption, scale ends and a readout in the margins around it.
 * A change made by the user runs through slider.onValueChange, which reports it by onTauChanged
 * and repaints the readout. setValue changes the slider silently, so it repaints by itself. The
 * slider's own colours are copies of theme colours and are set again in themeChanged.
 */
#include "SkyTauSlider.h"

#include "FallbackText.h"
#include "WidgetConventions.h"
#include "editor/HelpTexts.h"

#include <cmath>

SkyTauSlider::SkyTauSlider (PhosphorTheme& t, float initial) : theme (t), initialValue (initial)
{
    theme.addListener (this);

    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The range has to be set before the value, because the slider limits a value to the range it
    // has at that moment.
    slider.setRange (minimumSeconds, maximumSeconds, 0.01);
    slider.setValue (initialValue, juce::dontSendNotification);
    // An empty modifier set switches the modifier-click reset off.
    slider.setDoubleClickReturnValue (true, initialValue, juce::ModifierKeys());
    applySliderColours();

    // The readout is painted by this component, outside the slider's bounds, so the slider's own
    // repaint would leave it stale.
    slider.onValueChange = [this]
    {
        widgetrules::callHook (onTauChanged, static_cast<float> (slider.getValue()));
        repaint();
    };

    // The widget does not listen to the slider: the hover text belongs to the margins.
    addAndMakeVisible (slider);
}

SkyTauSlider::~SkyTauSlider()
{
    theme.removeListener (this);
}

void SkyTauSlider::setValue (float newValue)
{
    // The slider limits and snaps the value, so 5 is stored as 3.
    slider.setValue (newValue, juce::dontSendNotification);
    repaint();
}

float SkyTauSlider::readoutLevel() const noexcept
{
    // 2.7 is the width of the range, 3.0 minus 0.3. Starting from 1.0, a value of 2.0 gives a
    // level of about 0.45; 0.7 is reached only when the initial value is at one end and the slider
    // at the other.
    const auto d = std::abs (static_cast<float> (slider.getValue()) - initialValue) / 2.7f;
    return 0.3f + 0.4f * d;
}

juce::String SkyTauSlider::readoutText() const
{
    return juce::String (slider.getValue(), 1) + "s";
}

void SkyTauSlider::mouseEnter (const juce::MouseEvent&)
{
    widgetrules::hoverEnter (onHoverHelp, helptexts::skyTau);
}

void SkyTauSlider::mouseExit (const juce::MouseEvent&)
{
    widgetrules::hoverExit (onHoverHelp);
}

void SkyTauSlider::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    {
        // Keeps the rotation to the caption; the texts after this block are drawn upright.
        const juce::Graphics::ScopedSaveState saved (g);
        g.setColour (theme.colour (0.3f));
        g.setFont (theme.font (9.0f));
        // A quarter turn anticlockwise about (7, h / 2), which is also the centre of the 40 by 12
        // text box. The turned caption covers x from 1 to 13 and fits the left margin of 14.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 7.0f, (float)(h / 2)));
        fallbacktext::drawText (g,
                                juce::String (juce::CharPointer_UTF8 ("SKY \xcf\x84")),
                                juce::Rectangle<int> (-13, h / 2 - 6, 40, 12).toFloat(),
                                juce::Justification::centred);
    }

    g.setColour (theme.colour (0.3f));
    g.setFont (theme.font (8.0f));
    g.drawText ("3.0", juce::Rectangle<int> (w - 18, 2, 18, 10), juce::Justification::centredLeft, false);
    // This box ends at h - 16, level with the lower edge of the slider.
    g.drawText ("0.3", juce::Rectangle<int> (w - 18, h - 26, 18, 10), juce::Justification::centredLeft, false);

    g.setColour (theme.colour (readoutLevel()));
    g.setFont (theme.font (9.0f));
    // The readout takes the bottom 14 pixels, between the left margin of 14 and the right one of
    // 18.
    const auto readoutHeight = juce::jmin (h, 14);
    g.drawText (readoutText(),
                juce::Rectangle<int> (14, h - readoutHeight, juce::jmax (w - 32, 0), readoutHeight),
                juce::Justification::centred,
                false);
}

void SkyTauSlider::resized()
{
    // Each margin is limited to the space that is left, so a tiny widget gives an empty slider and
    // not a negative size. At 60 by 100 the slider is 28 wide and runs from y 2 to 84.
    const auto w = juce::jmax (getWidth(), 0);
    const auto h = getHeight();
    const auto left = juce::jmin (w, 14);
    const auto innerHeight = juce::jmax (h - 4, 0);
    // 14 pixels for the caption, 18 for the scale ends, 2 above and 16 below for the readout.
    slider.setBounds (left, 2, (w - left) - juce::jmin (w - left, 18), innerHeight - juce::jmin (innerHeight, 14));
}

void SkyTauSlider::themeChanged()
{
    applySliderColours();
    repaint();
}

void SkyTauSlider::applySliderColours()
{
    slider.setColour (juce::Slider::thumbColourId, theme.colour (0.7f));
    slider.setColour (juce::Slider::trackColourId, theme.colour (0.18f));
    slider.setColour (juce::Slider::backgroundColourId, theme.colour (0.18f));
}
