/*
 * Keeps a slider, its editable text and an optional parameter attachment in step. The slider holds
 * the value: a drag or a parameter change reaches refreshValue(), which rewrites the label. Typed
 * text goes the other way, through commitTypedValue() and snapToRange() into the slider, and from
 * there to the parameter if one is attached. Painting covers only the name and icon, as the slider
 * and label are child components.
 */
#include "PhosphorKnob.h"

#include "KnobLayout.h"
#include "KnobValueText.h"
#include "SpacedText.h"
#include "WidgetConventions.h"

#include <cmath>

PhosphorKnob::PhosphorKnob (PhosphorTheme& t,
                            juce::AudioProcessorValueTreeState& tree,
                            const juce::String& parameterId,
                            const juce::String& knobName,
                            const juce::String& knobSuffix,
                            const juce::String& knobTooltip,
                            IconPainter painter)
    : theme (t), name (knobName), suffix (knobSuffix), tooltip (knobTooltip), iconPainter (std::move (painter))
{
    theme.addListener (this);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (rotaryStart, rotaryEnd, true);
    addAndMakeVisible (slider);

    label.setJustificationType (juce::Justification::centred);
    label.setEditable (true, false, false);
    // While this constructor runs, the virtual labelLevel() resolves to this class's own 0.7. A
    // subclass with another level has to call styleLabel() again from its own constructor.
    styleLabel();
    addAndMakeVisible (label);
    label.addMouseListener (this, false);

    label.onTextChange = [this] { commitTypedValue(); };
    // The editor opens with this text instead of the displayed one.
    label.getEditText = [this] { return knobtext::editText (slider.getValue(), suffix); };

    // An unknown parameter id leaves the knob usable but unattached, with the slider's own default
    // range.
    if (tree.getParameter (parameterId) != nullptr)
    {
        // The attachment gives the slider its range and default value, so it must exist before the
        // next call reads that default back.
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, slider);
        // Keep double-click to default, but no modifier click resets the knob (JUCE's default is Alt).
        slider.setDoubleClickReturnValue (true, slider.getDoubleClickReturnValue(), juce::ModifierKeys());
    }

    // Set after the attachment, so the initial value does not come through here; the label is
    // filled by hand below.
    slider.onValueChange = [this] { refreshValue(); };

    label.setText (valueText(), juce::dontSendNotification);
    slider.addMouseListener (this, false);
}

PhosphorKnob::~PhosphorKnob()
{
    slider.removeMouseListener (this);
    label.removeMouseListener (this);
    theme.removeListener (this);
}

juce::String PhosphorKnob::valueText() const
{
    return knobtext::valueText (slider.getValue(), suffix);
}

void PhosphorKnob::styleLabel()
{
    label.setFont (theme.font (12.0f));
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::backgroundWhenEditingColourId, theme.backgroundColour().brighter (0.06f));
    label.setColour (juce::Label::outlineWhenEditingColourId, theme.colour (0.3f));
    label.setColour (juce::Label::textWhenEditingColourId, theme.colour (0.85f));
    label.setColour (juce::Label::textColourId, theme.colour (labelLevel()));
}

void PhosphorKnob::commitTypedValue()
{
    // A text that starts with no number leaves the value alone (a typo must not move a control).
    if (const auto typed = knobtext::parseTypedNumber (label.getText()))
    {
        const auto target = snapToRange (*typed);
        // Parameters hold floats: the same float is the same value, and opens no gesture.
        if ((float)target != (float)slider.getValue())
        {
            // Brackets the change as a drag, so the attachment reports one complete gesture to the
            // host.
            const juce::Slider::ScopedDragNotification gesture (slider);
            slider.setValue (target, juce::sendNotificationSync);
        }
    }

    // Also reached when the text was rejected or changed nothing, so the label falls back to the
    // slider's value. Without dontSendNotification this would trigger onTextChange again.
    label.setText (valueText(), juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, theme.colour (labelLevel()));
}

double PhosphorKnob::snapToRange (double value) const
{
    const auto range = slider.getRange();
    const auto interval = slider.getInterval();
    value = range.clipValue (value);
    if (interval <= 0.0)
        return value;

    // A typed midpoint ("2.25", "-0.25" on a 0.1 grid) rounds away from zero, as decimals do;
    // the float interval alone would send it either way.
    const auto steps = (value - range.getStart()) / interval;
    // With start 0 and interval 0.1, 2.25 is 22.5 steps and goes up to 23, giving 2.3. With start
    // -1, -0.25 is 7.5 steps and stays at 7, giving -0.3. The tolerance absorbs the error of an
    // interval that came from a float.
    const auto below = std::floor (steps);
    const auto isMidpoint = std::abs (steps - below - 0.5) < 1.0e-4;
    const auto n = isMidpoint ? (value >= 0.0 ? below + 1.0 : below) : std::round (steps);
    // Clipped again because the last grid point can lie past the end when the range is not a whole
    // number of intervals.
    return range.clipValue (range.getStart() + interval * n);
}

void PhosphorKnob::refreshValue()
{
    label.setText (valueText(), juce::dontSendNotification);
    // Asked again on each change, since an override of labelLevel() may depend on the value.
    label.setColour (juce::Label::textColourId, theme.colour (labelLevel()));
    repaint();
}

void PhosphorKnob::resized()
{
    slider.setBounds (knoblayout::sliderBounds (getWidth(), getHeight()));
    label.setBounds (knoblayout::labelBounds (getWidth(), getHeight()));
}

void PhosphorKnob::paint (juce::Graphics& g)
{
    const auto band = knoblayout::nameBand (getWidth(), getHeight());
    const auto font = theme.font (10.0f);
    g.setColour (theme.colour (0.3f));
    g.setFont (font);

    if (! iconPainter)
    {
        spacedtext::drawLetterSpacedText (g, name, band.toFloat(), nameSpacing);
        return;
    }

    // The name is measured first: its width places the icon, and the icon then places the name.
    const auto nameWidth = spacedtext::measureSpacedText (font, name, nameSpacing);
    const auto icon = knoblayout::iconSquare (band, nameWidth);
    {
        // Undoes any clip, transform or colour the painter sets before the name is drawn.
        const juce::Graphics::ScopedSaveState state (g);
        auto painter = iconPainter;
        painter (g, icon, theme);
    }
    g.setColour (theme.colour (0.3f));
    g.setFont (font);
    spacedtext::drawLetterSpacedText (g, name, knoblayout::nameBesideIcon (icon, nameWidth), nameSpacing);
}

void PhosphorKnob::mouseEnter (const juce::MouseEvent&)
{
    widgetrules::hoverEnter (onHoverHelp, tooltip);
}

void PhosphorKnob::mouseExit (const juce::MouseEvent&)
{
    widgetrules::hoverExit (onHoverHelp);
}

void PhosphorKnob::themeChanged()
{
    styleLabel();
    repaint();
}
