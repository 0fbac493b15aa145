/*
 * Places the intensity slider and menu button at fixed pixel positions and turns their events into
 * the owner's hooks. Slider moves go out through onIntensityChanged and clicks through onMenu.
 * Help for the slider and the format area is worked out from the pointer position in mouseMove(),
 * which also gets the slider's events because the strip listens to it. The menu button reports its
 * own help, which is forwarded to the same hook.
 */
#include "QuorTopStrip.h"

#include "WidgetConventions.h"
#include "editor/GlowLayer.h"
#include "editor/HelpTexts.h"

#include <cmath>

QuorTopStrip::QuorTopStrip (PhosphorTheme& t) : theme (t), intensityLook (t), menuButton ("Menu", t)
{
    theme.addListener (this);

    intensitySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    intensitySlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    intensitySlider.setRange (0.0, 100.0, 0.1);
    intensitySlider.setDoubleClickReturnValue (true, defaultIntensity, juce::ModifierKeys());
    // Silent, so the owner hears nothing about the starting value and has to begin from
    // defaultIntensity itself.
    intensitySlider.setValue (defaultIntensity, juce::dontSendNotification);
    intensitySlider.setWantsKeyboardFocus (false);
    intensitySlider.setLookAndFeel (&intensityLook);
    // The hook is read at the time of the change, so the owner may assign or replace it after
    // construction.
    intensitySlider.onValueChange = [this]
    { widgetrules::callHook (onIntensityChanged, (float)intensitySlider.getValue()); };
    intensitySlider.addMouseListener (this, false);
    addAndMakeVisible (intensitySlider);

    menuButton.onClick = [this] { widgetrules::callHook (onMenu); };
    menuButton.helpText = helptexts::quorHelpMenu;
    forwardMenuHelp();
    addAndMakeVisible (menuButton);
}

QuorTopStrip::~QuorTopStrip()
{
    intensitySlider.removeMouseListener (this);
    intensitySlider.setLookAndFeel (nullptr);
    theme.removeListener (this);
}

void QuorTopStrip::themeChanged()
{
    repaintOnThemeChange (*this);
}

void QuorTopStrip::forwardMenuHelp()
{
    // Looks up onHoverHelp on each call, so a later assignment takes effect. resized() installs
    // this again, replacing any other hook put on the button.
    menuButton.onHoverHelp = [this] (const juce::String& text) { widgetrules::callHook (onHoverHelp, text); };
}

void QuorTopStrip::resized()
{
    // With an offset of 167 the slider lands at x 390 and the button at x 488.
    if (intensitySlider.getParentComponent() == this)
        intensitySlider.setBounds (557 - xOffset, 14, 91, 20);
    if (menuButton.getParentComponent() == this)
        menuButton.setBounds (655 - xOffset, 12, 24, 24);
    forwardMenuHelp();
}

void QuorTopStrip::paint (juce::Graphics& g)
{
    if (intensitySlider.getParentComponent() == this)
        drawGearIcon (g, theme, intensitySlider.getBounds().toFloat());
}

void QuorTopStrip::mouseMove (const juce::MouseEvent& e)
{
    if (! onHoverHelp)
        return;

    // The event may carry the slider's coordinates, so it is converted to the strip's before any
    // comparison.
    const auto p = e.getEventRelativeTo (this).getPosition();
    // The first test works even when another component holds the slider. The bounds are compared
    // only while the strip is the parent, because they are relative to the parent.
    const auto overSlider = e.eventComponent == &intensitySlider
                            || (intensitySlider.getParentComponent() == this && intensitySlider.getBounds().contains (p));
    if (overSlider)
        widgetrules::callHook (onHoverHelp, helptexts::quorIntensity);
    else if (juce::Rectangle<int> (186, 38, 90, 16).contains (p))
        widgetrules::callHook (onHoverHelp, helptexts::quorChannelFormat);
    else
        widgetrules::callHook (onHoverHelp, juce::String());
}

void QuorTopStrip::mouseEnter (const juce::MouseEvent& e)
{
    // No fixed help text exists for the strip as a whole, so entering is handled like a move. An
    // empty text clears the help outside both areas.
    mouseMove (e);
}

void QuorTopStrip::mouseExit (const juce::MouseEvent&)
{
    widgetrules::hoverExit (onHoverHelp);
}

void QuorTopStrip::drawGearIcon (juce::Graphics& g, PhosphorTheme& theme, juce::Rectangle<float> r)
{
    // For a slider at (557, 14) sized 91 x 20 the gear's centre is (545.1, 24), and the frame
    // below starts at (529, 15) and measures 121 x 18.
    const juce::Point<float> c (r.getX() - 11.9f, r.getY() + 0.5f * r.getHeight());

    g.setColour (theme.colour (0.3f));
    g.drawEllipse (c.x - 3.08f, c.y - 3.08f, 6.16f, 6.16f, 1.26f);
    // Eight teeth, 45 degrees apart, each running from radius 4.06 to 6.16, just outside the ring.
    for (int i = 0; i < 8; ++i)
    {
        const auto a = (float)i * 0.125f * juce::MathConstants<float>::twoPi;
        const juce::Point<float> direction (std::cos (a), std::sin (a));
        g.drawLine ({c + direction * 4.06f, c + direction * 6.16f}, 1.26f);
    }

    g.setColour (theme.colour (0.18f));
    g.drawRoundedRectangle (
        r.getX() - 28.0f, r.getY() + 1.0f, juce::jmax (r.getWidth() + 30.0f, 0.0f), juce::jmax (r.getHeight() - 2.0f, 0.0f), 3.0f, 1.0f);
}

void QuorTopStrip::IntensityLaf::drawLinearSlider (juce::Graphics& g,
                                                   int x,
                                                   int y,
                                                   int width,
                                                   int height,
                                                   float p,
                                                   float,
                                                   float,
                                                   juce::Slider::SliderStyle,
                                                   juce::Slider&)
{
    const auto cy = (float)y + 0.5f * (float)height;
    // The default's position as a fraction of the track: 55 on the 0 to 100 range. It must change
    // together with defaultIntensity or the range.
    const auto m = (float)x + 0.55f * (float)width;

    g.setColour (theme.colour (0.3f));
    g.drawLine ((float)x, cy, (float)(x + width), cy, 1.0f);

    // The fill runs from the default tick to the thumb on either side: with the tick at 50, a
    // thumb at 80 fills 50 to 80 and one at 20 fills 20 to 50. Half a pixel or less draws no fill.
    const auto lo = juce::jmin (p, m), hi = juce::jmax (p, m);
    if (hi - lo > 0.5f)
    {
        g.setColour (theme.colour (0.7f));
        g.drawLine (lo, cy, hi, cy, 1.5f);
    }

    g.setColour (theme.colour (0.4f));
    g.drawLine (m, cy - 2.5f, m, cy + 2.5f, 1.0f);

    g.setColour (theme.colour (0.85f));
    const auto h = (float)height - 2.0f;
    g.fillRect (p - 0.75f, cy - h / 2.0f, 1.5f, h);
    // The thumb is a thin bar with a wider block at its middle; at height 20 the bar is 18 tall
    // and the block 8.
    const auto small = juce::jmin (h, 8.0f);
    g.fillRect (p - 2.5f, cy - small / 2.0f, 5.0f, small);
}
