/*
 * Draws an information panel and places its link. Positions and sizes are mostly fractions of the
 * panel, while the shape of the parent decides whether emblem and text sit side by side or
 * stacked. Colours are read from the theme at each paint, apart from the link's, which is set on
 * construction and again on a theme change. A click outside the link hides the panel and clears
 * openFlag.
 */
#include "editor/VersionWindowGui.h"

#include "editor/MakerLink.h"
#include "editor/UiPalette.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::String fromView (std::string_view text)
{
    return juce::String (text.data(), text.size());
}

juce::Path hexagon (juce::Point<float> centre, float radius)
{
    juce::Path path;
    for (int i = 0; i < 6; ++i)
    {
        // The first corner straight above the centre, then clockwise on screen.
        const float a = (float)i * juce::MathConstants<float>::twoPi / 6.0f - juce::MathConstants<float>::halfPi;
        const juce::Point<float> p (centre.x + radius * std::cos (a), centre.y + radius * std::sin (a));
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    path.closeSubPath();
    return path;
}

// Rounds the numbers, not the corners: position and size go to whole pixels separately.
juce::Rectangle<int> roundedBox (float x, float y, float w, float h)
{
    return {juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h)};
}
} // namespace

VersionWindowGui::VersionWindowGui (PluginProcessor& processorToUse, PhosphorTheme& themeToUse)
    : link (fromView (makerlink::shownAddress()), fromView (makerlink::webAddress)), processor (processorToUse),
      theme (themeToUse)
{
    // Runs resized() at once, which uses link and theme; both are initialised by then.
    setSize (designWidth, designHeight);

    link.setColour (juce::HyperlinkButton::textColourId, textColour (theme));
    link.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (link);

    theme.addListener (this);
}

VersionWindowGui::~VersionWindowGui()
{
    theme.removeListener (this);
}

juce::Colour VersionWindowGui::textColour (const PhosphorTheme& t)
{
    const auto background = t.backgroundColour();
    // paint() fills the panel at 0.92 opacity, so the background passed on gets the same: an
    // opaque one gives 255 * 0.92 = 234.6, rounded to 235.
    const int alpha = std::min (255, juce::roundToInt ((float)background.getAlpha() * 0.92f));
    return ensureContrast (t.colour (0.7f), background.withAlpha ((juce::uint8)alpha));
}

void VersionWindowGui::resized()
{
    const int w = getWidth(), h = getHeight();
    const int linkWidth = (int)(0.9 * w), linkHeight = (int)(0.06 * h);
    // At 480 by 250 the link is 432 by 15, at x 240 - 216 = 24 and y 237 - 7 = 230, which ends
    // five pixels above the bottom edge.
    link.setBounds ((int)(0.5 * w) - linkWidth / 2, (int)(0.95 * h) - linkHeight / 2, linkWidth, linkHeight);
    link.setFont (theme.font (10.0f), false, juce::Justification::centred);
    link.repaint();
}

bool VersionWindowGui::isWideArrangement() const
{
    if (const auto* parent = getParentComponent())
        return parent->getWidth() > parent->getHeight();

    // Without a parent the primary display's shape decides. With no display the empty rectangle
    // gives 0 > 0, so the stacked layout is used, as it is for a square.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
                          ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea
                          : juce::Rectangle<int>();
    return area.getWidth() > area.getHeight();
}

juce::Rectangle<float> VersionWindowGui::emblemBox() const
{
    const float w = (float)getWidth(), h = (float)getHeight(), s = 0.3f * w;
    if (isWideArrangement())
        return {0.25f * w - s / 2.0f, 0.5f * h - s / 2.0f, s, s};
    return {0.5f * w - s / 2.0f, 0.15f * h - s / 2.0f, s, s};
}

juce::Rectangle<int> VersionWindowGui::textBox() const
{
    const int w = getWidth(), h = getHeight();
    if (isWideArrangement())
    {
        // At 480 by 250 the text gets the right 240 pixels here, and the lower 200 in the stacked
        // case.
        const int t = std::min (w, (int)(0.5 * w));
        return {w - t, 0, t, h};
    }
    const int t = std::min (h, (int)(0.8 * h));
    return {0, h - t, w, t};
}

juce::String VersionWindowGui::infoText() const
{
    return "K4748 Tidewell v" + shownVersion + "\n\nBuild date: " + buildDate + "\n\n" + processor.getWrapperName() +
           " plug-in for " + processor.getOsName().substring (0, 7);
}

void VersionWindowGui::paint (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight(), corner = 0.02f * w;

    g.setColour (theme.backgroundColour());
    // Acts on the colour just set, so it has to come after setColour().
    g.setOpacity (0.92f);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    g.setOpacity (1.0f);
    g.setColour (theme.colour (0.18f));
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, corner, 1.0f);

    drawEmblem (g, emblemBox());

    // 12 at the design height and in proportion to it: a panel 500 high gets 24.
    g.setFont (theme.font (h * 12.0f / (float)designHeight));
    g.setColour (textColour (theme));
    g.drawFittedText (infoText(), textBox(), juce::Justification::centred, 10, 1.0f);
}

void VersionWindowGui::drawEmblem (juce::Graphics& g, juce::Rectangle<float> box) const
{
    const auto c = box.getCentre();
    // The corners lie 0.45 of the shorter side from the centre, which leaves a margin for the
    // stroke. A 144-pixel box gives 64.8, and the lettering scales with it.
    const float r = 0.45f * std::min (box.getWidth(), box.getHeight());

    g.setColour (theme.colour (0.7f));
    g.strokePath (hexagon (c, r), juce::PathStrokeType (1.5f));
    g.setColour (theme.colour (0.4f));
    g.strokePath (hexagon (c, 0.78f * r), juce::PathStrokeType (1.0f));

    g.setColour (theme.colour (0.85f));
    g.setFont (theme.font (0.36f * r));
    g.drawText ("K4748", roundedBox (c.x - r, c.y - 0.4f * r, 2.0f * r, 0.8f * r), juce::Justification::centred, false);

    g.setColour (theme.colour (0.3f));
    g.setFont (theme.font (0.13f * r));
    g.drawText ("TIDEWELL", roundedBox (c.x - r, c.y + 0.25f * r, 2.0f * r, 0.3f * r), juce::Justification::centred, false);
}

void VersionWindowGui::mouseDown (const juce::MouseEvent& e)
{
    if (link.getBounds().contains (e.getPosition()))
        return;

    // Hidden first: the editor may see the window hidden while the flag is still set.
    setVisible (false);
    openFlag = 0;
}

void VersionWindowGui::themeChanged()
{
    // The link keeps the colour it was given, so it is set again here; paint() reads the others
    // afresh.
    link.setColour (juce::HyperlinkButton::textColourId, textColour (theme));
    repaint();
}
