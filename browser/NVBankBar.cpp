/*
 * Draws a strip with two arrows around the preset name and turns a press on each part into a call
 * of its hook. resized() computes the three areas that both mouseDown and paint use, so hits and
 * drawing agree. Sizes derive from the height, mostly through u, one 21st of it. The timer asks
 * the processor for the preset's path and sets presetGone, which alters both the text and the font
 * of the name.
 */
#include "browser/NVBankBar.h"

#include "editor/PaletteRegistry.h"
#include "editor/UiPalette.h"
#include "platform/Platform.h"
#include "processor/PluginProcessor.h"

namespace
{
/** Nothing there, or a folder: a failed query counts as nothing there. */
bool isGonePath (const juce::String& path)
{
    const auto attributes = platform::getFileAttributes (juce::File (path));
    return ! attributes.exists || attributes.isFolder;
}

void drawArrow (juce::Graphics& g, juce::Rectangle<int> area, float u, bool pointsLeft)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    const auto& p = UiPalette::current();
    const auto outer = area.toFloat();
    // The inset is capped at half of each side, so a tiny area shrinks to nothing and never turns
    // negative.
    const auto face = outer.reduced (juce::jmin (u, outer.getWidth() * 0.5f), juce::jmin (u, outer.getHeight() * 0.5f));
    g.setColour (p[13]);
    g.fillRoundedRectangle (face, 3.0f * u);
    g.setColour (p[73]);
    g.drawRoundedRectangle (face, 3.0f * u, u);

    const float cx = outer.getCentreX(), cy = outer.getCentreY();
    // The base lies on the side away from the tip. At height 42, u is 2: a left arrow has its base
    // 6 right of centre, 18 tall, and its tip 6 left.
    const float back = pointsLeft ? 3.0f * u : -3.0f * u;
    juce::Path triangle;
    triangle.addTriangle (cx + back, cy - 4.5f * u, cx + back, cy + 4.5f * u, cx - back, cy);
    g.setColour (p[28]);
    g.fillPath (triangle);
}
} // namespace

NVBankBar::NVBankBar (PluginProcessor& p, NVBankBrowser* b) : processor (p), browser (b)
{
    // A press here leaves the keyboard focus where it is.
    setMouseClickGrabsKeyboardFocus (false);
    startTimer (1000);
    // Checks at once, so a missing file is marked without waiting for the first tick.
    timerCallback();
}

NVBankBar::~NVBankBar()
{
    stopTimer();
}

void NVBankBar::setPresetName (const juce::String& name)
{
    if (name == presetName)
        return;
    presetName = name;
    repaint();
}

void NVBankBar::timerCallback()
{
    // The fallback path counts only while there is no current path; with neither, nothing is
    // marked gone.
    const auto path = processor.getCurrentPresetPath();
    bool gone = false;
    if (path.isNotEmpty())
        gone = isGonePath (path);
    else if (const auto fallback = processor.getFallbackPresetPath(); fallback.isNotEmpty())
        gone = isGonePath (fallback);

    // Runs every second, so it repaints only on a change.
    if (gone != presetGone)
    {
        presetGone = gone;
        repaint();
    }
}

void NVBankBar::resized()
{
    const int w = getWidth(), h = getHeight();
    const float u = (float) h / 21.0f;
    const int arrowWidth = juce::roundToInt (20.0f * u);
    // The previous arrow takes its width first, the next arrow what is left, the name the rest.
    // For 200 by 42 the arrows are 40 wide, the gap 4, and the name starts at 44 and is 112 wide.
    // At 30 by 21 the arrows get 20 and 10 and the name nothing.
    prevArea = {0, 0, juce::jmax (0, juce::jmin (w, arrowWidth)), h};
    const int nextWidth = juce::jmax (0, juce::jmin (w - prevArea.getWidth(), arrowWidth));
    nextArea = {w - nextWidth, 0, nextWidth, h};
    const int gap = juce::roundToInt (2.0f * u);
    nameArea = {prevArea.getWidth() + gap, 0, juce::jmax (0, w - prevArea.getWidth() - nextWidth - 2 * gap), juce::jmax (0, h)};
}

void NVBankBar::mouseDown (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    // The right button on the name is kept free for a go-back action this bar does not offer.
    if (e.mods.isRightButtonDown() && nameArea.contains (at))
        return;

    if (prevArea.contains (at))
    {
        // Calls a copy, so the hook may be reassigned while it runs. The arrows do not check which
        // button was pressed.
        if (auto step = onStep)
            step (-1);
    }
    else if (nextArea.contains (at))
    {
        if (auto step = onStep)
            step (1);
    }
    else if (nameArea.contains (at))
    {
        if (auto clicked = onNameClicked)
            clicked();
    }
}

juce::String NVBankBar::displayText (const juce::Font& font, int areaWidth) const
{
    if (! presetGone)
        return presetName;

    const juce::String suffix (" (deleted)");
    const auto whole = presetName + suffix;
    if (font.getStringWidthFloat (whole) <= (float) areaWidth)
        return whole;

    // The name gives way, one character at a time; the mark itself always shows.
    auto name = presetName;
    // "INIT" is tried as "INI... (deleted)", then "IN... (deleted)" and so on. If nothing fits,
    // the loop ends with an empty name and "... (deleted)" is returned although it is too wide.
    while (name.isNotEmpty())
    {
        name = name.dropLastCharacters (1);
        if (font.getStringWidthFloat (name + "..." + suffix) <= (float) areaWidth)
            break;
    }
    return name + "..." + suffix;
}

void NVBankBar::paint (juce::Graphics& g)
{
    applyPaletteFor (this);
    const auto& p = UiPalette::current();
    const float h = (float) getHeight();
    const float u = h / 21.0f;

    drawArrow (g, prevArea, u, true);
    drawArrow (g, nextArea, u, false);

    if (nameArea.isEmpty())
        return;
    const auto box = nameArea.toFloat();
    g.setColour (p[8]);
    g.fillRoundedRectangle (box, 3.0f * u);
    g.setColour (p[69]);
    g.drawRoundedRectangle (box, 3.0f * u, u);

    // displayText measures with this same font, so the fit it finds holds for the drawing.
    const juce::Font font (0.68f * h, presetGone ? juce::Font::bold | juce::Font::italic : juce::Font::bold);
    g.setFont (font);
    g.setColour (presetGone ? p[27].withAlpha ((juce::uint8) 199) : p[27]);
    // The padding keeps the text clear of the modified dot: at height 21 the dot spans 7.5 to 13.5
    // from the left edge and the text starts at 16.
    const int pad = juce::roundToInt (0.76f * h);
    const juce::Rectangle<int> textArea (nameArea.getX() + pad,
                                         nameArea.getY(),
                                         juce::jmax (0, nameArea.getWidth() - 2 * pad),
                                         juce::jmax (0, nameArea.getHeight()));
    g.drawText (displayText (font, textArea.getWidth()), textArea, juce::Justification::centred, true);

    if (modified)
    {
        const float d = 6.0f * u;
        const auto c = p[27];
        // Ten percent brighter than the name, with brightness capped at 1.
        g.setColour (c.withBrightness (juce::jmin (1.0f, c.getBrightness() * 1.1f)).withAlpha (c.getAlpha()));
        g.fillEllipse (box.getX() + (box.getHeight() - d) * 0.5f, box.getY() + box.getHeight() * 0.5f - d * 0.5f, d, d);
    }
}
