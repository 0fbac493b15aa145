/*
 * Draws horizontal linear sliders in the phosphor style and leaves other linear styles, or a
 * missing theme, to the stock JUCE V4 look.
 */
#include "SliderLAF.h"

#include "PhosphorDrawing.h"

namespace LAFs
{
// The theme is kept as a plain pointer and not owned, so it must outlive this object; null is
// allowed.
SliderLAF::SliderLAF (PhosphorTheme* t) : theme (t) {}

void SliderLAF::drawLinearSlider (juce::Graphics& g,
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
    if (style != juce::Slider::LinearHorizontal || theme == nullptr)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    phosphordrawing::drawCentreZeroSlider (g, *theme, x, y, width, height, sliderPos);
}
} // namespace LAFs
