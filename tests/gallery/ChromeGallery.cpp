/*
 * Draws two pages of the editor's smaller parts: the help strip in several states, and the About
 * panel in a wide and a tall area. Both start from a blank themed image and place live components
 * on it by hand, without a window. The help page reuses one strip, so its rows depend on clearing
 * the previous text first. The About page needs a processor, which is built on first use and then
 * kept.
 */
#include "Gallery.h"
#include "editor/HelpTexts.h"
#include "editor/TooltipStrip.h"
#include "editor/VersionWindowGui.h"
#include "processor/PluginProcessor.h"

#include <memory>

namespace
{
juce::Image blankPage (PhosphorTheme& theme, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (theme.backgroundColour());
    return image;
}

// The help line at the editor's width: a short text, the longest help text, a message too long
// for two lines (shortened), and a text half-way through its fade.
juce::Image helpLine (PhosphorTheme& theme)
{
    constexpr int width = 760, left = 20;
    auto image = blankPage (theme, width + 2 * left, 300);
    juce::Graphics g (image);

    TooltipStrip strip (theme);
    strip.setBounds (left, 0, width, 22);

    // Each row takes 18 px for the caption, 22 for the strip and 16 of gap, so the four rows start
    // at 10, 66, 122 and 178. The tall strip then begins at 234 + 14 = 248 and ends at 288, inside
    // the 300 px page.
    int y = 10;
    const auto row = [&] (const juce::String& label, const juce::String& text, int fadeTicks)
    {
        gallery::caption (g, theme, label + "  (font " + juce::String (strip.getFontHeight(), 2) + " px)", {left, y, width, 14});
        y += 18;
        strip.clearNow();
        strip.setText (text);
        if (fadeTicks > 0)
        {
            // A second text makes the first one give way. No message loop runs while a page
            // renders, so the timer's ticks are delivered by hand, and the count fixes how far the
            // fade has come.
            strip.setText (helptexts::knobGain);
            for (int i = 0; i < fadeTicks; ++i)
                strip.timerCallback (0);
        }
        strip.setTopLeftPosition (left, y);
        gallery::paintAt (g, strip);
        y += strip.getHeight() + 16;
    };

    row ("one line", helptexts::title, 0);
    row ("the longest help text", helptexts::keyLinkNotPooling (99), 0);
    row ("a longer message: cut after a whole word",
         helptexts::boreaMatch + " " + helptexts::loudnessLfePeak + " " + helptexts::keyLinkOff,
         0);
    row ("fading out, half-way", helptexts::readoutClipDepth, 5);

    // Taller than one line: the strip paints its own background over what lies below.
    g.setColour (theme.colour (0.4f));
    // The block has exactly the bounds of the strip painted over it, so any part the strip left
    // unpainted would show up.
    g.fillRect (left, y + 14, width, 40);
    strip.clearNow();
    strip.setText (helptexts::loudnessLfePeak);
    strip.setBounds (left, y + 14, width, 40);
    gallery::caption (g, theme, "taller than one line: its own background covers what lies below", {left, y, width, 14});
    gallery::paintAt (g, strip);
    strip.stopTimer (0);
    return image;
}

PluginProcessor& galleryProcessor()
{
    static const std::unique_ptr<PluginProcessor> processor = []
    {
        // The AudioProcessor constructor picks up this type, so it is set just before the
        // processor is made and reset afterwards, or the next processor built would take it too.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        auto p = std::make_unique<PluginProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }();
    return *processor;
}

// The About panel over an editor-shaped area (emblem left) and in a tall one (emblem on top).
juce::Image aboutPanel (PhosphorTheme& theme)
{
    auto image = blankPage (theme, 1060, 640);
    juce::Graphics g (image);

    // Something behind the panel, to show its 92 % fill.
    g.setColour (theme.colour (0.3f));
    for (int x = 0; x < image.getWidth(); x += 24)
        g.drawVerticalLine (x, 0.0f, (float)image.getHeight());

    juce::Component wide, tall;
    wide.setBounds (20, 20, 520, 300);
    tall.setBounds (560, 20, 480, 600);

    VersionWindowGui aboutWide (galleryProcessor(), theme), aboutTall (galleryProcessor(), theme);
    wide.addAndMakeVisible (aboutWide);
    tall.addAndMakeVisible (aboutTall);
    // Only the position is set here, so this panel keeps its own size; the tall one is given its
    // bounds outright.
    aboutWide.setTopLeftPosition (20, 30);
    aboutTall.setBounds (0, 60, 480, 500);

    gallery::caption (g, theme, "in a wide editor, 480 x 250", {20, 4, 500, 14});
    gallery::caption (g, theme, "in a tall editor, 480 x 500", {560, 4, 480, 14});
    {
        juce::Graphics::ScopedSaveState state (g);
        // paintAt moves only by the panel's position inside its parent, so the parent's offset is
        // added first: (20, 20) + (20, 30) puts the panel at (40, 50) on the page. The saved state
        // keeps this shift out of the second panel.
        g.setOrigin (wide.getPosition());
        gallery::paintAt (g, aboutWide);
    }
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (tall.getPosition());
        gallery::paintAt (g, aboutTall);
    }
    wide.removeChildComponent (&aboutWide);
    tall.removeChildComponent (&aboutTall);
    return image;
}

const gallery::Registration helpLinePage{"chrome-help-line", helpLine};
const gallery::Registration aboutPage{"chrome-about", aboutPanel};
} // namespace
