/*
 * Draws three reference pages for the theme: its colour levels and fonts, the button looks, and
 * the slider and dial looks. Controls are made off screen, forced into a state or value without
 * notifying listeners, painted at their bounds and thrown away. A look-and-feel lives longer than
 * the controls it is lent to and is taken off each of them before they are destroyed. The colour
 * page changes the intensity offset held by the theme and must set it back, since the theme is
 * passed in from outside. Positions are running x and y sums, so a changed size moves what
 * follows.
 */
#include "Gallery.h"
#include "editor/ButtonLAF.h"
#include "editor/PhosphorLookAndFeel.h"
#include "editor/PhosphorTextButton.h"
#include "editor/SliderLAF.h"
#include "widgets/FineTuneSlider.h"

namespace
{
juce::Image blankPage (PhosphorTheme& theme, int width, int height)
{
    // The Graphics that fills the background ends with this function, and the page opens a new one
    // on the same pixels.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (theme.backgroundColour());
    return image;
}

// Levels 0 to 1 in steps of 0.05 at three intensity offsets, then the font at its sizes.
juce::Image colourRamp (PhosphorTheme& theme)
{
    // 21 steps include both ends, as 20 x 0.05 = 1. The page is 90 + 21 x 36 + 20 = 866 pixels
    // wide.
    constexpr int swatch = 36, left = 90, steps = 21;
    auto image = blankPage (theme, left + steps * swatch + 20, 440);
    juce::Graphics g (image);

    int y = 10;
    for (int i = 0; i < steps; ++i)
        gallery::caption (g, theme, juce::String (i * 0.05, 2), {left + i * swatch, y, swatch, 14});
    y += 18;

    for (float offset : {-0.5f, 0.0f, 0.5f})
    {
        gallery::caption (g, theme, "offset " + juce::String (offset, 1), {10, y, left - 10, swatch});
        // Changes the theme itself, not just this row, so colours asked for from here on are
        // shifted.
        theme.setIntensityOffset (offset);
        for (int i = 0; i < steps; ++i)
        {
            g.setColour (theme.colour (static_cast<float> (i) * 0.05f));
            // Two pixels narrower than its column, which leaves a gap between neighbouring
            // swatches.
            g.fillRect (left + i * swatch, y, swatch - 2, swatch);
        }
        y += swatch + 6;
    }
    // Without this the last offset of 0.5 would brighten or shift everything below, and pages
    // drawn later with the same theme.
    theme.setIntensityOffset (0.0f);

    // The levels the widgets use, each as text on the background.
    y += 6;
    int x = left;
    for (float level : {0.18f, 0.3f, 0.4f, 0.55f, 0.7f, 0.85f, 0.95f})
    {
        g.setColour (theme.colour (level));
        g.setFont (theme.font (12.0f));
        g.drawText (juce::String (level, 2), x, y, 80, 24, juce::Justification::centredLeft, false);
        x += 80;
    }
    y += 34;

    g.setColour (theme.colour (0.7f));
    for (float size : {8.0f, 10.0f, 12.0f, 14.0f, 18.0f})
    {
        const auto font = theme.font (size);
        g.setFont (font);
        // Rounded up, so that a fractional font height does not cut off the bottom of the text.
        const auto height = static_cast<int> (std::ceil (font.getHeight()));
        g.drawText ("size " + juce::String (size, 0) + "  GAIN -12.5 dB  LUFS-I -14.0  0123456789",
                    left,
                    y,
                    900,
                    height,
                    juce::Justification::centredLeft,
                    false);
        y += height + 2;
    }

    const auto big = theme.font (30.0f);
    g.setColour (theme.colour (0.85f));
    // boldened returns a changed copy, so the theme's own font stays as it was.
    g.setFont (big.boldened());
    g.drawText (
        "K4748 TIDEWELL (bold)", left, y, 900, static_cast<int> (big.getHeight()) + 2, juce::Justification::centredLeft, false);
    y += static_cast<int> (big.getHeight()) + 4;

    g.setColour (theme.colour (0.7f));
    g.setFont (theme.font (12.0f).italicised());
    g.drawText ("italic request on the theme face stays on it", left, y, 900, 24, juce::Justification::centredLeft, false);
    y += 26;
    // Built without a typeface name, so it asks for the default sans-serif and not for the theme's
    // font. The italic flag belongs to that request.
    g.setFont (juce::Font (20.0f, juce::Font::italic));
    g.drawText (
        "Default sans-serif italic: Inter SemiBold Italic  -> 5.1", left, y, 900, 26, juce::Justification::centredLeft, false);
    y += 28;
    g.setFont (juce::Font (20.0f));
    g.drawText ("Default sans-serif: VT323", left, y, 900, 26, juce::Justification::centredLeft, false);
    return image;
}

void addRow (
    juce::Graphics& g, PhosphorTheme& theme, const juce::String& label, int y, juce::Button& button, int width, int height)
{
    gallery::caption (g, theme, label, {10, y, 150, height});
    using S = juce::Button::ButtonState;
    // Off states come first, then on, in the same order as the headings drawn in buttons. The two
    // lists must be changed together.
    const std::array<std::pair<bool, S>, 6> states{{{false, S::buttonNormal},
                                                    {false, S::buttonOver},
                                                    {false, S::buttonDown},
                                                    {true, S::buttonNormal},
                                                    {true, S::buttonOver},
                                                    {true, S::buttonDown}}};
    int x = 160;
    for (const auto& [toggle, state] : states)
    {
        button.setToggleState (toggle, juce::dontSendNotification);
        // Forces hover and press without a pointer. The one button is reused for all six pictures
        // and is left on and pressed, which the next call overrides with its first state.
        button.setState (state);
        button.setBounds (x, y, width, height);
        gallery::paintAt (g, button);
        // At a width of 100 the step is 114, the same as for the headings, so the columns line up.
        // Another width would put the buttons out of line with them.
        x += width + 14;
    }
}

// Every button look in every state: off and on, each normal, hovered and pressed.
juce::Image buttons (PhosphorTheme& theme)
{
    auto image = blankPage (theme, 900, 340);
    juce::Graphics g (image);

    int x = 160;
    for (const char* heading : {"off", "off hover", "off down", "on", "on hover", "on down"})
    {
        gallery::caption (g, theme, heading, {x, 8, 100, 14});
        x += 114;
    }

    PhosphorLookAndFeel editorLook (theme);
    int y = 30;
    {
        // This button is given the theme directly and no look-and-feel. Its three rows share one
        // object, so changes made between them carry over.
        PhosphorTextButton button (theme, "BYPASS");
        addRow (g, theme, "PhosphorTextButton", y, button, 100, 26);
        y += 40;
        button.textScale = 0.5f;
        addRow (g, theme, "textScale 0.5", y, button, 100, 36);
        y += 50;
        button.setEnabled (false);
        // Puts the scale back to 0, so the disabled row does not keep the 0.5 of the row before
        // it.
        button.textScale = 0.0f;
        addRow (g, theme, "disabled", y, button, 100, 26);
        y += 40;
    }

    for (int style : {0, 1, 2})
    {
        // Declared before the button, so it is destroyed after it, and made anew for each style
        // because the style is a constructor argument.
        LAFs::ButtonLAF look (style, &theme);
        juce::TextButton button (style == 1 ? "MATCH" : "COPY");
        button.setLookAndFeel (&look);
        // Style 2 is drawn 30 pixels high and the others 26; y follows the height, which keeps the
        // gap between rows at 14.
        const int height = style == 2 ? 30 : 26;
        addRow (g, theme, "ButtonLAF style " + juce::String (style), y, button, 100, height);
        button.setLookAndFeel (nullptr);
        y += height + 14;
    }

    {
        // An ordinary juce::TextButton, to show what the editor's look does to a button that has
        // no drawing code of its own.
        juce::TextButton button ("K47 IN");
        button.setLookAndFeel (&editorLook);
        addRow (g, theme, "JUCE button, editor look", y, button, 100, 26);
        button.setLookAndFeel (nullptr);
    }
    return image;
}

// The centre-zero horizontal sliders, the dial and a vertical slider that keeps JUCE's look.
juce::Image sliders (PhosphorTheme& theme)
{
    auto image = blankPage (theme, 900, 380);
    juce::Graphics g (image);
    PhosphorLookAndFeel editorLook (theme);
    LAFs::SliderLAF headerLook (&theme);

    const std::array<double, 5> values{-1.0, -0.5, 0.0, 0.3, 1.0};
    int y = 10;
    // The casts give both pointers one common type, which the braced list needs.
    for (auto* look : {static_cast<juce::LookAndFeel*> (&editorLook), static_cast<juce::LookAndFeel*> (&headerLook)})
    {
        gallery::caption (g, theme, look == &editorLook ? "editor look" : "header slider look", {10, y, 140, 20});
        int x = 150;
        for (double value : values)
        {
            FineTuneSlider slider;
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider.setRange (-1.0, 1.0);
            // The range is set first because JUCE limits a value to the current range, and the
            // default one starts at 0 and would turn -1 into 0.
            slider.setValue (value, juce::dontSendNotification);
            slider.setLookAndFeel (look);
            slider.setBounds (x, y, 130, 20);
            gallery::paintAt (g, slider);
            gallery::caption (g, theme, juce::String (value, 1), {x, y + 20, 130, 14});
            // Taken off while the slider still exists, so the look has no users left when it is
            // destroyed at the end of the page.
            slider.setLookAndFeel (nullptr);
            x += 145;
        }
        // 20 for the slider, 14 for its caption and 10 of space.
        y += 44;
    }

    // A 6 px slider: its thumb block is 4 px high.
    {
        FineTuneSlider slider;
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.8, juce::dontSendNotification);
        slider.setLookAndFeel (&headerLook);
        slider.setBounds (150, y, 200, 6);
        gallery::caption (g, theme, "6 px high", {10, y - 6, 140, 20});
        gallery::paintAt (g, slider);
        slider.setLookAndFeel (nullptr);
        y += 24;
    }

    gallery::caption (g, theme, "dial", {10, y + 30, 140, 20});
    int x = 150;
    for (double proportion : {0.0, 0.25, 0.5, 0.75, 1.0})
    {
        FineTuneSlider dial;
        dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        dial.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Angles run clockwise from the top, so the sweep is 1.5 pi, or 270 degrees, from lower
        // left to lower right. A proportion of 0.5 gives 2 pi, which points straight up. True
        // makes the dial stop at its ends.
        dial.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
        dial.setRange (0.0, 1.0);
        dial.setValue (proportion, juce::dontSendNotification);
        dial.setLookAndFeel (&editorLook);
        dial.setBounds (x, y, 80, 80);
        gallery::paintAt (g, dial);
        gallery::caption (g, theme, juce::String (proportion, 2), {x + 25, y + 82, 60, 14});
        dial.setLookAndFeel (nullptr);
        x += 110;
    }
    {
        FineTuneSlider small;
        small.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        small.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Setting the value ahead of the range works here, since 0.5 also lies within JUCE's
        // default range of 0 to 10.
        small.setValue (0.5, juce::dontSendNotification);
        small.setRange (0.0, 1.0);
        small.setLookAndFeel (&editorLook);
        // Taller than wide, to show how the dial fits a box that is not square. Starting 20 pixels
        // down centres it on the 80 pixel dials beside it.
        small.setBounds (x, y + 20, 20, 40);
        gallery::paintAt (g, small);
        gallery::caption (g, theme, "20 x 40", {x - 10, y + 82, 60, 14});
        small.setLookAndFeel (nullptr);
    }
    y += 104;

    gallery::caption (g, theme, "other styles: JUCE", {10, y + 40, 140, 20});
    x = 150;
    for (auto style : {juce::Slider::LinearVertical, juce::Slider::LinearBar, juce::Slider::TwoValueHorizontal})
    {
        FineTuneSlider slider;
        slider.setSliderStyle (style);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.6, juce::dontSendNotification);
        // JUCE allows a minimum and a maximum value just for sliders with two or three values and
        // asserts for other styles. Of the three styles here, TwoValueHorizontal alone passes this
        // test.
        if (slider.isTwoValue())
        {
            slider.setMinValue (0.2, juce::dontSendNotification);
            slider.setMaxValue (0.7, juce::dontSendNotification);
        }
        slider.setLookAndFeel (&editorLook);
        slider.setBounds (
            x, y, style == juce::Slider::LinearVertical ? 30 : 160, style == juce::Slider::LinearVertical ? 110 : 30);
        gallery::paintAt (g, slider);
        slider.setLookAndFeel (nullptr);
        // The slider's width plus 30 in both cases: 30 + 30 = 60 for the vertical one and 160 + 30
        // = 190 for the others.
        x += style == juce::Slider::LinearVertical ? 60 : 190;
    }
    return image;
}

// Registered by address during static initialisation, so the page functions must keep the
// signature that takes a theme and returns an image.
const gallery::Registration rampPage{"theme-colours-fonts", colourRamp};
const gallery::Registration buttonPage{"theme-buttons", buttons};
const gallery::Registration sliderPage{"theme-sliders", sliders};
} // namespace
