/*
 * Measures, fits and draws help texts inside a rectangle the caller supplies. fitHelpFontHeight
 * searches for one font height that suits a whole list of texts, testing each candidate through
 * allHelpTextsFit. drawHelpText takes a finished font, wraps a single text and cuts words off its
 * end while it is too tall. Measuring and drawing share layoutHelpText, so equal font and width
 * give the same line breaks in both. No state is kept between calls.
 */
#include "editor/HelpTextLayout.h"

namespace
{
// Slack for float rounding, so that a layout exactly as large as its area still counts as fitting.
constexpr float sizeTolerance = 0.01f;
constexpr float fitPrecision = 0.05f;
// Bounds the halving even if the precision is not reached. An area 40 high starts with a span of
// 39, which is down to about 0.038 after 10 probes.
constexpr int maxFitProbes = 24;

bool fitsInTwoLines (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area)
{
    const auto layout = layoutHelpText (text, font, area.getWidth(), juce::Colours::white, juce::Justification::topLeft);
    return layout.getNumLines() <= 2 && layout.getHeight() <= area.getHeight() + sizeTolerance &&
           layout.getWidth() <= area.getWidth() + sizeTolerance;
}
} // namespace

juce::TextLayout layoutHelpText (
    const juce::String& text, const juce::Font& font, float maxWidth, juce::Colour colour, juce::Justification justification)
{
    juce::AttributedString attributed;
    attributed.setText (text);
    attributed.setLineSpacing (0.0f);
    attributed.setJustification (justification);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setFont (font);
    attributed.setColour (colour);

    // createLayout sizes the layout to its lines' union and moves the lines to start at x = 0.
    juce::TextLayout layout;
    // The height limit is far above any real area, so callers get the full height and do their own
    // comparison with it.
    layout.createLayout (attributed, maxWidth, 1.0e7f);
    return layout;
}

bool allHelpTextsFit (const juce::StringArray& texts, const juce::Font& font, juce::Rectangle<float> area)
{
    for (const auto& text : texts)
        if (! fitsInTwoLines (text, font, area))
            return false;
    return true;
}

float fitHelpFontHeight (juce::Rectangle<float> area, const juce::StringArray& texts, const juce::Font& font)
{
    const float full = area.getHeight();
    // Tested separately because the search below closes in on its upper end without trying it.
    if (allHelpTextsFit (texts, font.withHeight (full), area))
        return full;

    // hi is a height that failed; lo is one that fitted, or the untested floor of 1. Returning lo
    // therefore stays on the fitting side.
    float lo = 1.0f, hi = full;
    for (int probe = 0; probe < maxFitProbes && hi - lo > fitPrecision; ++probe)
    {
        const float mid = (lo + hi) * 0.5f;
        if (allHelpTextsFit (texts, font.withHeight (mid), area))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

namespace
{
// The layout as drawn, and the text it shows.
juce::TextLayout shortenedLayout (const juce::String& text,
                                  const juce::Font& font,
                                  float width,
                                  float height,
                                  juce::Colour colour,
                                  juce::Justification justification,
                                  juce::String& shown)
{
    shown = text;
    auto layout = layoutHelpText (text, font, width, colour, justification);
    if (layout.getHeight() <= height + sizeTolerance)
        return layout;

    // Split at every space: the empty words between double spaces count.
    juce::StringArray words;
    words.addTokens (text, " ", {});

    // The first word stays even when it is too tall alone.
    while (words.size() > 1 && layout.getHeight() > height + sizeTolerance)
    {
        words.remove (words.size() - 1);
        // A cut at a double space leaves an empty word: the dots follow the word itself.
        while (words.size() > 1 && words[words.size() - 1].isEmpty())
            words.remove (words.size() - 1);

        // The dots are laid out with the words because they can push the last one onto a new line.
        // "A B  C" cut once becomes "A B...".
        shown = words.joinIntoString (" ") + "...";
        layout = layoutHelpText (shown, font, width, colour, justification);
    }
    return layout;
}
} // namespace

juce::String shortenHelpText (const juce::String& text, const juce::Font& font, float width, float height)
{
    juce::String shown;
    shortenedLayout (text, font, width, height, juce::Colours::white, juce::Justification::topLeft, shown);
    return shown;
}

void drawHelpText (juce::Graphics& g,
                   const juce::String& text,
                   const juce::Font& font,
                   juce::Rectangle<float> area,
                   juce::Colour colour,
                   juce::Justification justification)
{
    juce::String shown;
    const auto layout = shortenedLayout (text, font, area.getWidth(), area.getHeight(), colour, justification, shown);
    const float h = layout.getHeight();
    // A layout taller than the area overhangs equally above and below: y = 10, height 30 and h =
    // 40 start it at y = 5.
    layout.draw (g, {area.getX(), area.getY() + area.getHeight() * 0.5f - h * 0.5f, area.getWidth(), h});
}
