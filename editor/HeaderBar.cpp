/*
 * Lays out, paints and handles the mouse for a bar with a title, channel text, brightness slider,
 * two-colour theme switch, key link button and optional menu button. The area methods derive each
 * control's place from the current size, and painting, clicks and hover help share them, so what
 * is drawn and what reacts stay together. State comes in through the setters, while clicks and
 * slider moves go out through callbacks that may be unset. The theme is held by pointer and
 * listened to, so it must outlive the bar.
 */
#include "HeaderBar.h"

#include "HelpTexts.h"

#include <cmath>

namespace
{
constexpr int keyLinkWidth = 64;
// The minimum heights keep the key link and the menu button clickable when the bar is too low for
// its usual 6 pixel margins.
constexpr int keyLinkMinHeight = 14;
constexpr int menuMinHeight = 12;

const juce::Rectangle<int> channelHoverArea (int height)
{
    return {228, 0, 80, height};
}
} // namespace

HeaderBar::HeaderBar (PhosphorTheme& t,
                      std::function<void (PhosphorThemeType)> themeSelected,
                      std::function<void (float)> intensityChanged)
    : theme (&t), sliderLook (&t), onThemeSelected (std::move (themeSelected)), onIntensityChanged (std::move (intensityChanged))
{
    theme->addListener (this);

    brightnessSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    brightnessSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    brightnessSlider.setRange (-1.0, 1.0, 0.01);
    // Set before the callback is attached and without notification, so building the bar reports no
    // change.
    brightnessSlider.setValue (0.0, juce::dontSendNotification);
    brightnessSlider.setDoubleClickReturnValue (true, 0.0);
    brightnessSlider.onValueChange = [this]
    {
        if (onIntensityChanged)
            onIntensityChanged (static_cast<float> (brightnessSlider.getValue()));
    };
    brightnessSlider.setLookAndFeel (&sliderLook);
    addAndMakeVisible (brightnessSlider);
    // Moving over the slider reaches mouseMove too, so the slider gets its help line.
    brightnessSlider.addMouseListener (this, false);
}

HeaderBar::~HeaderBar()
{
    brightnessSlider.removeMouseListener (this);
    theme->removeListener (this);
    // The slider does not own its look, so it lets go of it here, before the members are
    // destroyed.
    brightnessSlider.setLookAndFeel (nullptr);
}

int HeaderBar::scaled (int height, int n) noexcept
{
    // The design height is 34, where the unit is 22 and n comes out unchanged. At 56 everything
    // doubles, at 12 it shrinks to 0.
    return juce::roundToInt (static_cast<double> (height - 12) * n / 22.0);
}

juce::Rectangle<int> HeaderBar::sliderArea() const
{
    const int w = getWidth();
    // The same terms as in getSlotArea, plus r (74) for the slider's width and r (8) for the gap,
    // so the slider ends just before the theme switch. A change to the shared terms has to be made
    // in both.
    const int x = w - r (86) - r (26) - 3 * r (8) - r (64) - r (6) - r (74) - 98;
    // Below a height of 12 the unit turns negative; an empty slider is the sound reading of that.
    return {x, 6, juce::jmax (r (74), 0), juce::jmax (getHeight() - 12, 0)};
}

juce::Rectangle<int> HeaderBar::getSlotArea() const
{
    const int x = getWidth() - r (64) - 2 * r (8) - r (6) - r (26) - r (86) - 98;
    // The height goes negative in a bar lower than 12. contains then finds no point inside, and
    // paintThemeSwitch clamps it before drawing.
    return {x, 6, r (86), getHeight() - 12};
}

juce::Rectangle<int> HeaderBar::keyLinkArea() const
{
    const int h = getHeight();
    const int m = juce::jmax (h - 12, keyLinkMinHeight);
    // Centred vertically: a bar of 34 gives a height of 22 at y = 6, level with the slider, and a
    // bar of 20 gives the minimum of 14 at y = 3. The width of 64 does not scale, and 168 - 64
    // leaves a fixed 104 pixels between this and the menu button.
    return {getWidth() - r (26) - r (8) - 168, (h - m) / 2, keyLinkWidth, m};
}

juce::Rectangle<int> HeaderBar::menuArea() const
{
    const int h = getHeight();
    const int g = juce::jmax (h - 12, menuMinHeight);
    return {getWidth() - r (8) - r (26), (h - g) / 2, r (26), g};
}

void HeaderBar::setKeyLinkState (bool on, int count, bool mismatch, bool isPooling)
{
    const bool changed = on != keyLinkOn || count != linkedCount || mismatch != rateMismatch || isPooling != pooling;
    keyLinkOn = on;
    linkedCount = count;
    rateMismatch = mismatch;
    pooling = isPooling;

    // While breathing, an unchanged state needs a repaint too, because paintKeyLink takes the
    // opacity from the clock. The pulse therefore relies on repeated calls.
    if (changed || isBreathing())
        repaintKeyLink();
}

void HeaderBar::setChannelText (const juce::String& text)
{
    if (text == channelText)
        return;
    channelText = text;
    repaint();
}

void HeaderBar::setIntensity (float value)
{
    // No notification, so a value set from outside does not come back through onIntensityChanged.
    // The slider's range limits it to -1..1 in steps of 0.01.
    brightnessSlider.setValue (static_cast<double> (value), juce::dontSendNotification);
}

void HeaderBar::repaintKeyLink()
{
    const auto k = keyLinkArea();
    // Repaints the button and two pixels around it rather than the whole bar, which matters while
    // it breathes.
    repaint (k.getX() - 2, k.getY() - 2, keyLinkWidth + 4, k.getHeight() + 4);
}

juce::String HeaderBar::keyLinkHelp() const
{
    using namespace helptexts;
    // The order sets the priority: off hides everything else, and a rate mismatch wins over
    // pooling. The texts get the linked count less one, so 3 gives 2; while pooling it is at least
    // 1, even if the count is still 0 or 1.
    if (! keyLinkOn)
        return keyLinkOff;
    if (rateMismatch)
        return keyLinkRateMismatch;
    if (pooling)
        return keyLinkPooling (juce::jmax (linkedCount - 1, 1));
    if (linkedCount >= 2)
        return keyLinkNotPooling (linkedCount - 1);
    return keyLinkAlone;
}

juce::String HeaderBar::helpLineAt (juce::Point<int> p) const
{
    const int h = getHeight();
    // The first area that contains the point wins, so order matters if areas overlap in a narrow
    // bar. A menu button that isn't shown and an empty channel text are passed over, and a point
    // outside all areas gives an empty line.
    if (juce::Rectangle<int> (3, 0, 220, h).contains (p))
        return helptexts::title;
    if (keyLinkArea().contains (p))
        return keyLinkHelp();
    if (menuShown && menuArea().contains (p))
        return helptexts::headerHelpMenu;
    if (getSlotArea().contains (p))
        return helptexts::themeSwitch;
    if (brightnessSlider.getBounds().contains (p))
        return helptexts::brightness;
    if (channelText.isNotEmpty() && channelHoverArea (h).contains (p))
        return helptexts::channelLayout;
    return {};
}

void HeaderBar::setKeyLinkHovered (bool hovered)
{
    // mouseMove calls this on every movement; cursor and button are touched just when the state
    // flips.
    if (hovered == keyLinkHovered)
        return;
    keyLinkHovered = hovered;
    setMouseCursor (hovered ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaintKeyLink();
}

void HeaderBar::mouseMove (const juce::MouseEvent& e)
{
    // Without a help callback the key link's hover state is not tracked either.
    if (! onHoverHelp)
        return;

    // Events from the slider arrive in its own coordinates.
    const auto p = e.getEventRelativeTo (this).getPosition();
    setKeyLinkHovered (keyLinkArea().contains (p));
    onHoverHelp (helpLineAt (p));
}

void HeaderBar::mouseEnter (const juce::MouseEvent& e)
{
    // Shows the help on entry, without waiting for the first movement.
    mouseMove (e);
}

void HeaderBar::mouseExit (const juce::MouseEvent&)
{
    // Moving from the bar onto the slider also ends here; the slider's own enter event, heard
    // through the mouse listener, then brings its help line.
    setKeyLinkHovered (false);
    if (onHoverHelp)
        onHoverHelp ({});
}

void HeaderBar::mouseDown (const juce::MouseEvent& e)
{
    // A press on the slider belongs to the slider alone.
    if (e.eventComponent != this)
        return;

    const auto p = e.getPosition();
    if (menuShown && menuArea().contains (p))
    {
        if (onMenuClicked)
            onMenuClicked();
        return;
    }

    if (keyLinkArea().contains (p))
    {
        if (onKeyLinkClicked)
            onKeyLinkClicked();
        // Comes after the callback, so the repaint shows whatever state the callback has set.
        repaintKeyLink();
        return;
    }

    const auto slot = getSlotArea();
    if (slot.contains (p))
    {
        // The left half picks green, the right half amber: in a slot 86 wide the first 43 pixels
        // are green. A click on the theme already in use does nothing.
        const auto picked = p.x < slot.getX() + slot.getWidth() / 2 ? PhosphorThemeType::green : PhosphorThemeType::amber;
        // The editor switches the theme; its notice repaints the bar.
        if (picked != theme->getType() && onThemeSelected)
            onThemeSelected (picked);
    }
}

void HeaderBar::resized()
{
    // paint, paintSun and the hover help read these bounds back from the slider, so its place is
    // worked out here alone.
    brightnessSlider.setBounds (sliderArea());
}

void HeaderBar::themeChanged()
{
    repaint();
}

void HeaderBar::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const float u = static_cast<float> (h - 12);
    // Text sizes follow the bar but stop at 6: a height of 34 gives 10 here and 13 for the title,
    // while at 20 both would fall below 5 and are raised to 6.
    const auto small = theme->font (juce::jmax (u * 10.0f / 22.0f, 6.0f));

    g.fillAll (theme->backgroundColour());

    g.setColour (theme->colour (0.85f));
    g.setFont (theme->font (juce::jmax (u * 13.0f / 22.0f, 6.0f)));
    g.drawText ("K4748 Tidewell", juce::Rectangle<int> (8, 0, r (150), h), juce::Justification::centredLeft, false);

    if (channelText.isNotEmpty())
    {
        g.setColour (theme->colour (0.3f));
        g.setFont (small);
        g.drawText (channelText, juce::Rectangle<int> (r (8) + r (150) + 8, 0, 80, h), juce::Justification::centredLeft, false);
    }

    paintSun (g);

    const auto slider = brightnessSlider.getBounds();
    g.setColour (theme->colour (0.18f));
    // One frame around sun and slider: it starts 34 pixels left of the slider and, being 36 wider,
    // ends 2 pixels to its right.
    g.drawRoundedRectangle (
        juce::Rectangle<int> (
            slider.getX() - 34, slider.getY() + 1, juce::jmax (slider.getWidth() + 36, 0), juce::jmax (slider.getHeight() - 2, 0))
            .toFloat(),
        3.0f,
        1.0f);

    paintThemeSwitch (g, small);
    paintKeyLink (g, small);
    if (menuShown)
        paintMenuButton (g);

    g.setColour (theme->colour (0.18f));
    // Half a pixel up from the bottom edge, so the line of width 1 fills the last pixel row
    // instead of blurring over two.
    g.drawLine (0.0f, static_cast<float> (h) - 0.5f, static_cast<float> (w), static_cast<float> (h) - 0.5f, 1.0f);
}

void HeaderBar::paintSun (juce::Graphics& g) const
{
    const float m = static_cast<float> (getHeight()) * 0.52f;
    // Sizes are fractions of m, so the sun grows with the bar. Its centre is 0.65 m left of the
    // slider and its rays reach 0.44 m, which leaves 0.21 m free between them.
    const float cx = static_cast<float> (brightnessSlider.getX()) - 0.65f * m;
    const float cy = static_cast<float> (getHeight()) / 2.0f;

    juce::Path sun;
    sun.addEllipse (cx - 0.22f * m, cy - 0.22f * m, 0.44f * m, 0.44f * m);
    for (int k = 0; k < 8; ++k)
    {
        const float angle = static_cast<float> (k) * juce::MathConstants<float>::pi / 4.0f;
        const float dx = std::cos (angle);
        const float dy = std::sin (angle);
        // Each ray is a sub-path of its own; otherwise lineTo would join it to the one before.
        // Rays stand 45 degrees apart and start 0.07 m outside the disc, whose outline is stroked
        // with them.
        sun.startNewSubPath (cx + dx * 0.29f * m, cy + dy * 0.29f * m);
        sun.lineTo (cx + dx * 0.44f * m, cy + dy * 0.44f * m);
    }

    g.setColour (theme->colour (0.3f));
    g.strokePath (sun, juce::PathStrokeType (juce::jmax (0.09f * m, 1.0f)));
}

void HeaderBar::paintThemeSwitch (juce::Graphics& g, const juce::Font& small) const
{
    const auto slot = getSlotArea();
    const float x = static_cast<float> (slot.getX());
    const float s = static_cast<float> (slot.getWidth());
    const float u = static_cast<float> (juce::jmax (slot.getHeight(), 0));

    g.setColour (theme->colour (0.18f));
    g.drawRoundedRectangle (x + 1.0f, 7.0f, juce::jmax (s - 2.0f, 0.0f), juce::jmax (u - 2.0f, 0.0f), 3.0f, 1.0f);

    const bool greenSelected = theme->getType() == PhosphorThemeType::green;
    // The second cell takes what the first leaves, so together they fill the slot exactly.
    const juce::Rectangle<float> cells[2] = {{x, 6.0f, s / 2.0f, u}, {x + s / 2.0f, 6.0f, s - s / 2.0f, u}};
    const char* words[2] = {"GREEN", "AMBER"};

    g.setFont (small);
    for (int i = 0; i < 2; ++i)
    {
        // True for cell 0 under green and for cell 1 under amber. The chosen word is drawn in the
        // background colour on a filled cell, the other one dimly on the bare bar.
        const bool selected = (i == 0) == greenSelected;
        if (selected)
        {
            g.setColour (theme->colour (0.85f));
            g.fillRoundedRectangle (cells[i].reduced (1.0f), 3.0f);
            g.setColour (theme->backgroundColour());
        }
        else
        {
            g.setColour (theme->colour (0.3f));
        }
        g.drawText (words[i], cells[i].toNearestInt(), juce::Justification::centred, false);
    }
}

void HeaderBar::paintKeyLink (juce::Graphics& g, const juce::Font& small) const
{
    const auto k = keyLinkArea();
    // The frame sits one pixel inside the area on each side, hence 62 out of 64.
    const juce::Rectangle<float> frame (static_cast<float> (k.getX() + 1),
                                        static_cast<float> (k.getY() + 1),
                                        62.0f,
                                        static_cast<float> (juce::jmax (k.getHeight() - 2, 0)));

    g.setColour (theme->colour (0.18f));
    g.drawRoundedRectangle (frame, 3.0f, 1.0f);

    if (keyLinkOn)
    {
        // A mismatch dims the button even while pooling, the same priority as in keyLinkHelp.
        const float level = rateMismatch ? 0.3f : (pooling ? 0.85f : 0.7f);
        double p = 1.0;
        if (isBreathing())
        {
            // One breath per second, between 40 % and 100 % opacity.
            const double s = juce::Time::getMillisecondCounterHiRes() / 1000.0;
            p = 0.7 + 0.3 * std::sin (juce::MathConstants<double>::twoPi * s);
        }
        const auto fill = theme->colour (level);
        // Breathing scales the theme colour's own alpha: 200 swings between 80 and 200. The limits
        // keep the value within 0..255 before the cast to a byte, which would wrap.
        const int alpha = juce::jmin (juce::roundToInt (fill.getAlpha() * p), 255);
        g.setColour (fill.withAlpha (static_cast<juce::uint8> (juce::jmax (alpha, 0))));
        g.fillRoundedRectangle (frame, 3.0f);
        g.setColour (theme->backgroundColour());
    }
    else
    {
        // Hovering brightens the words just while the link is off; when it is on, the pointing
        // hand is the sole sign.
        g.setColour (theme->colour (keyLinkHovered ? 0.7f : 0.3f));
    }

    g.setFont (small);
    g.drawText ("KEY LINK", k, juce::Justification::centred, false);
}

void HeaderBar::paintMenuButton (juce::Graphics& g) const
{
    const auto b = menuArea().toFloat();
    const float w = b.getWidth();
    const float gh = b.getHeight();

    g.setColour (theme->colour (0.18f));
    // Moved in by half a pixel and one pixel smaller, so the outline falls on whole pixels within
    // the area.
    g.drawRoundedRectangle (
        b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (gh - 1.0f, 0.0f), 3.0f, 1.0f);

    const auto centre = b.getCentre();
    g.setColour (theme->colour (0.3f));
    // Three bars half the button's width, spaced by 0.18 of its height: about 4 pixels at a height
    // of 22.
    for (const float dy : {-0.18f * gh, 0.0f, 0.18f * gh})
        g.drawLine (centre.x - w / 4.0f, centre.y + dy, centre.x + w / 4.0f, centre.y + dy, 1.5f);
}
