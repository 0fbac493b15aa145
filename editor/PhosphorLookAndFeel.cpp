/*
 * Copies the theme's brightness levels into JUCE colour ids and passes slider painting on to the
 * shared phosphor drawing functions. The ids hold values taken when applyThemeColours() runs,
 * while the button font and both slider painters ask the theme on each call. The theme is kept as
 * a plain pointer, so it has to outlive this object.
 */
#include "PhosphorLookAndFeel.h"

#include "PhosphorDrawing.h"

PhosphorLookAndFeel::PhosphorLookAndFeel (PhosphorTheme& t) : theme (&t)
{
    applyThemeColours();
}

void PhosphorLookAndFeel::applyThemeColours()
{
    const auto background = theme->backgroundColour();
    const auto c07 = theme->colour (0.7f);
    const auto c03 = theme->colour (0.3f);

    setColour (juce::ResizableWindow::backgroundColourId, background);
    setColour (juce::DocumentWindow::textColourId, c07);
    setColour (juce::Label::textColourId, c07);
    // Zero alpha lets whatever lies behind a label show through.
    setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::TextButton::buttonColourId, background);
    setColour (juce::TextButton::textColourOffId, c07);
    setColour (juce::TextButton::textColourOnId, theme->colour (0.85f));
    setColour (juce::Slider::textBoxTextColourId, c07);
    setColour (juce::Slider::textBoxBackgroundColourId, background);
    setColour (juce::Slider::textBoxOutlineColourId, c03);

    // JUCE reads this only from the default look-and-feel, which is the process's font
    // look-and-feel (VT323 for every window); the process default is not switched per theme.
    setDefaultSansSerifTypeface (theme->typeface());
}

juce::Font PhosphorLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The button height is ignored. At fontScale 1, nominal 12 becomes 12 x 1.25 = 15 for green
    // and 17.7 for amber or gold.
    return theme->font (12.0f);
}

void PhosphorLookAndFeel::drawLinearSlider (juce::Graphics& g,
                                            int x,
                                            int y,
                                            int width,
                                            int height,
                                            float sliderPos,
                                            float minSliderPos,
                                            float maxSliderPos,
                                            juce::Slider::SliderStyle style,
                                            juce::Slider& slider)
{
    // Only the single-thumb horizontal style has phosphor drawing. Vertical, bar and two-value
    // styles keep the stock painting, which also needs the min and max positions.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    phosphordrawing::drawCentreZeroSlider (g, *theme, x, y, width, height, sliderPos);
}

void PhosphorLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                            int x,
                                            int y,
                                            int width,
                                            int height,
                                            float sliderPosProportional,
                                            float rotaryStartAngle,
                                            float rotaryEndAngle,
                                            juce::Slider&)
{
    // The slider object is not consulted, so a disabled dial is drawn with the same arguments as
    // an enabled one.
    phosphordrawing::drawDial (g, *theme, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle);
}
