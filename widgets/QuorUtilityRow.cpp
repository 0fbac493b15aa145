/*
 * Shows which compare slot is current and passes the user's wish to switch or copy to the owner. A
 * click calls the hook first and then refreshSlotButtons(), which reads the slots again, so the
 * row shows what the owner really did. MATCH bypasses the hooks and drives its parameter through
 * an attachment. The dot that marks identical slots is decided on each paint, so slot changes made
 * elsewhere need a refreshSlotButtons() call to show.
 */
#include "QuorUtilityRow.h"

#include "WidgetConventions.h"
#include "editor/GlowLayer.h"
#include "editor/HelpTexts.h"
#include "processor/Identifiers.h"

namespace
{
// The literals are split because a hex escape takes every hex digit that follows, and the letters
// A and B are hex digits.
const juce::String copyToB (juce::CharPointer_UTF8 ("A\xe2\x86\x92"
                                                    "B"));
const juce::String copyToA (juce::CharPointer_UTF8 ("B\xe2\x86\x92"
                                                    "A"));
} // namespace

QuorUtilityRow::ABToggleButton::ABToggleButton (PhosphorTheme& t) : juce::Button ("AB"), theme (t) {}

void QuorUtilityRow::ABToggleButton::mouseEnter (const juce::MouseEvent& e)
{
    widgetrules::hoverEnter (onHoverHelp, helpText);
    juce::Button::mouseEnter (e);
}

void QuorUtilityRow::ABToggleButton::mouseExit (const juce::MouseEvent& e)
{
    widgetrules::hoverExit (onHoverHelp);
    juce::Button::mouseExit (e);
}

void QuorUtilityRow::ABToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = juce::jmax (getWidth() - 2, 0);
    const auto h = juce::jmax (getHeight() - 2, 0);
    // The first column of the right half. A width of 58 gives w 56 and m 29, so both halves are 28
    // wide; at width 57 the odd pixel goes to B.
    const auto m = w / 2 + 1;
    const juce::Rectangle<int> halfA (juce::jmin (1, m), 1, juce::jmax (m - 1, 0), h);
    const juce::Rectangle<int> halfB (m, 1, juce::jmax (w + 1 - m, 0), h);

    g.setFont (theme.font (11.0f));

    auto drawHalf = [&] (juce::Rectangle<int> half, const char* letter, bool lit)
    {
        if (lit)
        {
            g.setColour (theme.colour (0.85f));
            g.fillRect (half);
            g.setColour (theme.backgroundColour());
        }
        else
        {
            g.setColour (theme.colour (highlighted ? 0.7f : 0.3f));
        }
        g.drawText (letter, half, juce::Justification::centred, false);
    };
    drawHalf (halfA, "A", showsSlotA);
    drawHalf (halfB, "B", ! showsSlotA);

    g.setColour (theme.colour (highlighted ? 0.7f : 0.18f));
    g.drawRect (1, 1, w, h, 1);
    // The divider covers the first column of B's half, so it is drawn after the fills.
    g.fillRect (m, 1, 1, h);
}

//==============================================================================
QuorUtilityRow::QuorUtilityRow (PhosphorTheme& t, juce::AudioProcessorValueTreeState& tree, ABSlots& slots)
    : theme (t), valueTree (tree), abSlots (slots), abButton (t), copyButton (t, {}), matchButton (t, "MATCH"),
      bypassButton (t, "BYPASS")
{
    theme.addListener (this);

    abButton.onClick = [this] { switchSlot(); };
    abButton.helpText = helptexts::quorSlots;
    addAndMakeVisible (abButton);

    copyButton.onClick = [this] { copySlot(); };
    copyButton.helpText = helptexts::quorCopy;
    addAndMakeVisible (copyButton);

    // Also gives the copy button its first text, as it was built with an empty one.
    refreshSlotButtons();

    matchButton.setClickingTogglesState (true);
    matchButton.helpText = helptexts::quorMatch;
    addAndMakeVisible (matchButton);
    // Without the parameter the button still toggles, but controls nothing. The attachment is
    // declared after the button and so is destroyed before it.
    if (auto* parameter = valueTree.getParameter (ids::quorMatch))
        matchAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, matchButton);
}

QuorUtilityRow::~QuorUtilityRow()
{
    theme.removeListener (this);
}

void QuorUtilityRow::refreshSlotButtons()
{
    const auto isA = abSlots.getCurrent() == 0;
    if (abButton.showsSlotA != isA)
    {
        abButton.showsSlotA = isA;
        abButton.repaint();
    }
    // The copy goes from the current slot to the other one.
    copyButton.setButtonText (isA ? copyToB : copyToA);
    // Needed even when the slot is unchanged, because a copy can make the dot appear.
    repaint();
}

void QuorUtilityRow::switchSlot()
{
    // Passes the index of the slot to switch to, 1 from slot 0 and otherwise 0.
    if (onSlotSwitch)
        widgetrules::callHook (onSlotSwitch, abSlots.getCurrent() == 0 ? 1 : 0);
    refreshSlotButtons();
}

void QuorUtilityRow::copySlot()
{
    widgetrules::callHook (onCopy);
    refreshSlotButtons();
}

juce::Rectangle<float> QuorUtilityRow::identicalSlotsDot() const
{
    // Follows the copy button: with its bounds at (62, 0, 50, 24) the 4 px dot sits at (114, 10),
    // centred on the button's height.
    const auto copy = copyButton.getBounds().toFloat();
    return {copy.getRight() + 2.0f, copy.getY() + 0.5f * copy.getHeight() - 2.0f, 4.0f, 4.0f};
}

void QuorUtilityRow::paint (juce::Graphics& g)
{
    if (abSlots.slotsMatch())
    {
        g.setColour (theme.colour (0.85f));
        g.fillEllipse (identicalSlotsDot());
    }
}

void QuorUtilityRow::resized()
{
    const auto w = getWidth();
    abButton.setBounds (0, 0, 58, 24);
    copyButton.setBounds (62, 0, 50, 24);
    bypassButton.setBounds (w - 80, 0, 80, 24);

    // A compact row leaves MATCH's bounds and the four help hooks as they are, so those set by the
    // owner survive a layout.
    if (compact)
        return;

    // At width 400 MATCH starts at 234 and BYPASS at 320, with 6 px between them.
    matchButton.setBounds (w - 166, 0, 80, 24);

    auto forward = [this] (const juce::String& text) { widgetrules::callHook (onHoverHelp, text); };
    abButton.onHoverHelp = forward;
    copyButton.onHoverHelp = forward;
    matchButton.onHoverHelp = forward;
    bypassButton.onHoverHelp = forward;
}

void QuorUtilityRow::themeChanged()
{
    repaintOnThemeChange (*this);
    // When another component holds MATCH, repainting this row does not reach it.
    if (matchButton.getParentComponent() != this)
        matchButton.repaint();
}
