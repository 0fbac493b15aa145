/*
 * Lays out and runs the compare-slot buttons and MATCH. A click on A/B or copy goes out through a
 * hook, the owner changes the slots, and refreshSlotButtons then rereads them, so the row never
 * changes a slot itself. MATCH bypasses the hooks and is tied straight to its parameter. The row
 * listens to the mouse events of its buttons to send help texts, and marks matching slots with a
 * small dot placed from the copy button's bounds.
 */
#include "BoreaUtilityRow.h"

#include "WidgetConventions.h"
#include "editor/HelpTexts.h"
#include "processor/Identifiers.h"

#include <cmath>

namespace
{
// The literal is split because B and A are hex digits: joined on, the letter would be read as part
// of the last escape.
const juce::String copyToB (juce::CharPointer_UTF8 ("A\xe2\x86\x92"
                                                    "B"));
const juce::String copyToA (juce::CharPointer_UTF8 ("B\xe2\x86\x92"
                                                    "A"));

// Nearest integer, ties to even.
int nearest (double x) noexcept
{
    return static_cast<int> (std::nearbyint (x));
}

// Leaves one pixel free on each side of a slot; an empty slot stays empty.
juce::Rectangle<int> inset (juce::Rectangle<int> slot) noexcept
{
    return slot.reduced (1);
}
} // namespace

BoreaUtilityRow::BoreaUtilityRow (PhosphorTheme& t, juce::AudioProcessorValueTreeState& tree, ABSlots& slots)
    : theme (t), valueTree (tree), abSlots (slots), skyTauSlider (t, 1.0f), abLook (LAFs::ButtonLAF::abToggle, &t),
      abButton ("AB"), copyLook (LAFs::ButtonLAF::box, t), copyButton (copyToB), matchLook (LAFs::ButtonLAF::box, t),
      matchButton ("MATCH"), bypassLook (LAFs::ButtonLAF::box, t), bypassButton ("BYPASS")
{
    // A click must not flip the toggle by itself: its state mirrors the current slot and is set
    // only from the slots.
    abButton.setClickingTogglesState (false);
    abButton.setToggleState (true, juce::dontSendNotification);

    theme.addListener (this);

    // The lambdas look the hooks up when called, so the owner can set them after construction.
    skyTauSlider.onTauChanged = [this] (float seconds) { widgetrules::callHook (onSkyTauChanged, seconds); };
    skyTauSlider.onHoverHelp = [this] (const juce::String& text) { widgetrules::callHook (onHoverHelp, text); };

    abButton.onClick = [this] { switchSlot(); };
    addButton (abButton, abLook);
    copyButton.onClick = [this] { copySlot(); };
    addButton (copyButton, copyLook);
    refreshSlotButtons();

    matchButton.setClickingTogglesState (true);
    addButton (matchButton, matchLook);
    // Without the parameter MATCH still toggles, but drives nothing.
    if (auto* parameter = valueTree.getParameter (ids::match))
        matchAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, matchButton);

    // BYPASS gets its look here rather than through addButton, which would also make it a visible
    // child.
    bypassButton.setLookAndFeel (&bypassLook);

    for (auto* button : {static_cast<juce::Button*> (&abButton),
                         static_cast<juce::Button*> (&copyButton),
                         static_cast<juce::Button*> (&matchButton),
                         static_cast<juce::Button*> (&bypassButton)})
        button->addMouseListener (this, false);
}

BoreaUtilityRow::~BoreaUtilityRow()
{
    // Covers BYPASS too, which was never added as a child but has the listener and the look like
    // the others.
    for (auto* button : {static_cast<juce::Button*> (&abButton),
                         static_cast<juce::Button*> (&copyButton),
                         static_cast<juce::Button*> (&matchButton),
                         static_cast<juce::Button*> (&bypassButton)})
    {
        button->removeMouseListener (this);
        button->setLookAndFeel (nullptr);
    }
    theme.removeListener (this);
}

void BoreaUtilityRow::addButton (juce::Button& button, juce::LookAndFeel& look)
{
    button.setLookAndFeel (&look);
    button.setWantsKeyboardFocus (false);
    addAndMakeVisible (button);
}

void BoreaUtilityRow::refreshSlotButtons()
{
    // Slot 0 is A. While A is current the toggle is on and the copy button offers A to B;
    // otherwise both are reversed.
    const auto slotA = abSlots.getCurrent() == 0;
    abButton.setToggleState (slotA, juce::dontSendNotification);
    copyButton.setButtonText (slotA ? copyToB : copyToA);
    // The dot needs redrawing as well, since a switch or a copy can change whether the slots
    // match.
    repaint();
}

void BoreaUtilityRow::setSkyTau (float seconds)
{
    skyTauSlider.setValue (seconds);
}

void BoreaUtilityRow::switchSlot()
{
    // The owner switches the slots inside the hook; the refresh then shows the new one.
    if (onSlotSwitch)
        widgetrules::callHook (onSlotSwitch, abSlots.getCurrent() == 0 ? 1 : 0);
    refreshSlotButtons();
}

void BoreaUtilityRow::copySlot()
{
    widgetrules::callHook (onCopy);
    refreshSlotButtons();
}

void BoreaUtilityRow::mouseEnter (const juce::MouseEvent& e)
{
    if (! onHoverHelp)
        return;

    // The row hears its buttons' events as their listener, also while the owner hosts MATCH.
    const auto* source = e.eventComponent;
    // An event from the row itself matches none of the buttons and sends nothing.
    if (source == &abButton)
        widgetrules::callHook (onHoverHelp, helptexts::boreaSlots);
    else if (source == &copyButton)
        widgetrules::callHook (onHoverHelp, abSlots.getCurrent() != 0 ? helptexts::boreaCopyToA : helptexts::boreaCopyToB);
    else if (source == &matchButton)
        widgetrules::callHook (onHoverHelp, helptexts::boreaMatch);
    else if (source == &bypassButton)
        widgetrules::callHook (onHoverHelp, helptexts::bypass);
}

void BoreaUtilityRow::mouseExit (const juce::MouseEvent&)
{
    widgetrules::hoverExit (onHoverHelp);
}

// A 4-pixel dot, centred on the copy button's height and 2 pixels to its right. In the full layout
// the copy ends at 115, so the dot starts at 117. In a compact row 110 wide the copy ends at 109;
// a dot at 111 would end at 115, past the edge, so it moves to 101.
juce::Rectangle<float> BoreaUtilityRow::identicalSlotsDot() const
{
    const auto copy = copyButton.getBounds();
    auto x = copy.getRight() + 2;
    // The compact copy reaches the row's edge: the dot goes inside its frame, or it would never show.
    if (x + 4 > getWidth())
        x = copy.getRight() - 8;
    return juce::Rectangle<int> (x, copy.getY() + copy.getHeight() / 2 - 2, 4, 4).toFloat();
}

void BoreaUtilityRow::paint (juce::Graphics& g)
{
    g.fillAll (theme.backgroundColour());

    if (abSlots.slotsMatch())
    {
        g.setColour (theme.colour (0.85f));
        g.fillEllipse (identicalSlotsDot());
    }
}

void BoreaUtilityRow::resized()
{
    if (compact)
        layoutCompact();
    else
        layoutFull();
}

// Scales the design to the row's width and rounds each measure on its own; the copy takes what
// remains, so rounding errors never push it past the edge. At width 165 the unit is 1.5, the
// margin 2 (a tie goes to even), A/B 87 and the gap 3: the copy starts at 92 and is 71 wide,
// ending 2 pixels short of the edge. MATCH gets no bounds here.
void BoreaUtilityRow::layoutCompact()
{
    // A 110-unit design: A/B 58, gap 2, copy 50.
    const auto w = getWidth();
    const auto h = getHeight();
    const auto unit = static_cast<double> (w) / 110.0;
    const auto d = juce::jmax (1, nearest (unit));
    const auto a = nearest (58.0 * unit);
    const auto gap = nearest (2.0 * unit);

    abButton.setBounds (d, d, juce::jmax (0, a - 2 * d), juce::jmax (0, h - 2 * d));
    abLook.setReferenceSize ((float)abButton.getWidth(), (float)abButton.getHeight());
    copyButton.setBounds (a + gap + d, d, juce::jmax (0, w - a - gap - 2 * d), juce::jmax (0, h - 2 * d));
    copyLook.setReferenceSize ((float)copyButton.getWidth(), (float)copyButton.getHeight());
}

void BoreaUtilityRow::layoutFull()
{
    // Slots cut from the row: a 6-pixel margin, A/B 58, gap 2, copy 50; from the right BYPASS 80,
    // gap 6, MATCH 90. A narrow row leaves the later slots what is left, down to nothing.
    auto row = getLocalBounds();
    row.removeFromLeft (6);
    const auto abSlot = row.removeFromLeft (58);
    row.removeFromLeft (2);
    const auto copySlot = row.removeFromLeft (50);
    // BYPASS keeps its place although it is not shown, so MATCH stays clear of the right edge: in
    // a row 400 wide its slot is 224 to 314. Below 292 pixels MATCH is the first to shrink, as it
    // is cut last.
    const auto bypassSlot = row.removeFromRight (80);
    row.removeFromRight (6);
    const auto matchSlot = row.removeFromRight (90);

    abButton.setBounds (inset (abSlot));
    copyButton.setBounds (inset (copySlot));
    matchButton.setBounds (inset (matchSlot));
    bypassButton.setBounds (inset (bypassSlot));
}

void BoreaUtilityRow::themeChanged()
{
    repaint();
    // While another component hosts MATCH, repainting the row does not reach it.
    if (matchButton.getParentComponent() != this)
        matchButton.repaint();
}
