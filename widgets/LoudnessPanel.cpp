/*
 * Runs the loudness panel: where its rows lie, which one the mouse is on, what a click resets, the
 * TRIM control and when to repaint. The row flags set by setChannelFormat and setReferenceRows
 * feed unscaledTop, and rowTop squeezes that into the real height; hit testing, button boxes and
 * the TRIM layout all build on rowTop. Each timer tick pulls new values through onUpdate and
 * compares a snapshot with the previous one, so value setters need not repaint. Clicks go out
 * through hooks and leave flash deadlines that the timer watches.
 */
#include "LoudnessPanel.h"

#include "KnobValueText.h"
#include "WidgetConventions.h"
#include "editor/HelpTexts.h"

#include <cmath>
#include <limits>

namespace
{
// Tops for a stereo panel without LFE, reference or GROUP rows; unscaledTop adds the shifts for
// the others.
constexpr std::array<float, 13> baseTops{46, 68, 90, 116, 138, 160, 184, 206, 228, 250, 272, 294, 320}; // rows 2..14

float entry (float value) noexcept
{
    // A NaN never equals itself and would make every tick look like a change, so it becomes a
    // fixed number no real reading reaches.
    return std::isnan (value) ? -1.0e30f : value;
}

float entry (bool value) noexcept
{
    return value ? 1.0f : 0.0f;
}
} // namespace

LoudnessPanel::LoudnessPanel (PhosphorTheme& t)
    : theme (t), trimLookAndFeel (t), matchValue (std::numeric_limits<float>::quiet_NaN())
{
    setUpTrimControls();
    theme.addListener (this);
    startTimer (tickMs);
}

LoudnessPanel::~LoudnessPanel()
{
    stopTimer();
    // JUCE expects no component to be using a LookAndFeel when that object is destroyed, so the
    // slider lets go of it before the members go.
    trimSlider.setLookAndFeel (nullptr);
    theme.removeListener (this);
}

//==============================================================================
void LoudnessPanel::setChannelFormat (const juce::String& name, bool isStereo, bool withLfe)
{
    if (name == channelFormat && isStereo == stereo && withLfe == hasLfe)
        return;
    channelFormat = name;
    stereo = isStereo;
    hasLfe = withLfe;
    // Both flags move the rows below by 22 px, and the TRIM slider and label are child components
    // that have to follow.
    layoutTrimControls();
    repaint();
}

void LoudnessPanel::setReferenceRows (bool available, bool want51)
{
    if (available == referenceAvailable && want51 == reference51)
        return;
    referenceAvailable = available;
    // The 5.1 flag is dropped when no reference is available, so the tpOutRow row does not appear
    // without refRow.
    reference51 = available && want51;
    // designHeight changes with these rows, so in a squeezed panel the scaled TRIM top moves too.
    layoutTrimControls();
    repaint();
}

void LoudnessPanel::setCorrelation (float value)
{
    correlation = value;
    // Three states with hysteresis, so a value hovering at a threshold doesn't flicker. From 0, a
    // value of 0.08 leads to 1; 0.12 then stays in 1, and only 0.15 or more returns to 0. A drop
    // to -0.2 goes from 0 straight to 2. A NaN fails every comparison and leaves the state alone.
    if (correlationState == 0)
    {
        if (value < 0.1f)
            correlationState = 1;
        if (value < -0.1f)
            correlationState = 2;
    }
    else if (correlationState == 1)
    {
        if (value >= 0.15f)
            correlationState = 0;
        else if (value < -0.1f)
            correlationState = 2;
    }
    else if (value >= -0.05f)
    {
        correlationState = 1;
    }
}

void LoudnessPanel::setMatch (float value, bool held)
{
    matchValue = value;
    matchHeld = held;
}

void LoudnessPanel::startDriftSwell()
{
    driftSwellUntil = widgetrules::nowMillis() + driftSwellMs;
}

bool LoudnessPanel::isDriftSwelling() const noexcept
{
    return widgetrules::deadlineRunning (driftSwellUntil);
}

void LoudnessPanel::setMatchButtonVisible (bool visible)
{
    if (visible == matchButtonVisible)
        return;
    matchButtonVisible = visible;
    // A hidden button can't stay hovered; without this the flag would last until the next mouse
    // event.
    if (! visible)
        matchButtonHover = false;
    repaint();
}

//==============================================================================
float LoudnessPanel::unscaledTop (int index) const noexcept
{
    if (index == peakOutRow)
        return 0.0f;
    if (index == corrRow)
        return stereo ? 22.0f : -1.0f;
    if (index == lfePeakRow)
        return hasLfe ? 22.0f : -1.0f;

    if (index >= grSlowRow && index <= resetRow)
    {
        auto top = baseTops[(size_t)(index - grSlowRow)];
        // An LFE row pushes everything below down by 22 px and a missing correlation row pulls it
        // up by as much: the first entry, 46, becomes 24 for mono without LFE and is 46 again for
        // mono with it.
        top += hasLfe ? 22.0f : 0.0f;
        top -= stereo ? 0.0f : 22.0f;
        // The reference rows are inserted between lufsIRow and matchRow, so rows from matchRow on
        // move down by 0, 22 or 44 px.
        if (index >= matchRow)
            top += (reference51 ? 22.0f : 0.0f) + (referenceAvailable ? 22.0f : 0.0f);
        if (index == resetRow)
            top += 66.0f; // the room of the three GROUP rows
        return top;
    }

    // Inserted rows hang off their neighbour: tpOutRow comes directly under lufsIRow, refRow under
    // both, and the GROUP rows at 22, 44 and 66 px below plrRow.
    if (index == tpOutRow)
        return reference51 ? unscaledTop (lufsIRow) + 22.0f : -1.0f;
    if (index == refRow)
        return referenceAvailable ? unscaledTop (lufsIRow) + (reference51 ? 44.0f : 22.0f) : -1.0f;
    if (index >= groupLufsIRow && index <= groupLraRow)
        return unscaledTop (plrRow) + 22.0f * (float)(index - groupLufsIRow + 1);

    return -1.0f;
}

float LoudnessPanel::designHeight() const noexcept
{
    // Must stay in step with unscaledTop. Stereo without LFE or reference gives 364 - 22 + 66 =
    // 408, which is the reset row's top, 320 + 66, plus its 22 px.
    return 364.0f - (stereo ? 0.0f : 22.0f) - (hasLfe ? 0.0f : 22.0f) + (reference51 ? 22.0f : 0.0f) +
           (referenceAvailable ? 22.0f : 0.0f) + 66.0f;
}

float LoudnessPanel::rowTop (int index) const noexcept
{
    const auto top = unscaledTop (index);
    if (top < 0.0f)
        return -1.0f;

    const auto height = (float)getHeight();
    const auto design = designHeight();
    // Rows are only squeezed, never stretched, and a panel without a size yet uses the design
    // positions. At a height of 306 for a design of 408 the factor is 0.75, so a top of 46 becomes
    // 34.5.
    if (height <= 0.0f || height >= design)
        return top;
    return top * height / design;
}

bool LoudnessPanel::rowExists (int index) const noexcept
{
    return unscaledTop (index) >= 0.0f;
}

int LoudnessPanel::rowAt (float y) const noexcept
{
    if (! (y >= 0.0f)) // a NaN is no row either
        return -1;
    if (y < 22.0f)
        return peakOutRow;
    if (hasLfe && y < 44.0f)
        return lfePeakRow;

    // These inserted rows are tested before the main ones, because the loop below stretches each
    // main row to the next main row and would give their area to lufsIRow or plrRow.
    for (auto index : {tpOutRow, refRow, groupLufsIRow, groupTpMaxRow, groupLraRow})
    {
        const auto top = rowTop (index);
        if (top >= 0.0f && top <= y && y < top + rowHeight)
            return index;
    }

    for (auto index = (int)corrRow; index <= resetRow; ++index)
    {
        if (! rowExists (index))
            continue;
        const auto top = rowTop (index);
        // A row reaches down to the top of the next existing one, so gaps belong to the row above:
        // between tops of 90 and 116, y 114 hits the row at 90. The last row has no successor and
        // ends after rowHeight, with -1 below it.
        auto end = top + rowHeight;
        for (auto next = index + 1; next <= resetRow; ++next)
            if (rowExists (next))
            {
                end = rowTop (next);
                break;
            }
        if (top <= y && y < end)
            return index;
    }
    return -1;
}

juce::String LoudnessPanel::rowHelpText (int index, bool held)
{
    using namespace helptexts;
    switch (index)
    {
        case peakOutRow:
            return loudnessPeakOut;
        case corrRow:
            return loudnessCorrelation;
        case grSlowRow:
            return loudnessGrSlow;
        case grFastRow:
            return loudnessGrFast;
        case grMaxRow:
            return loudnessGrMax;
        case trimRow:
            return loudnessTrim;
        case trimPeakRow:
            return loudnessTrimPeak;
        case tpMaxRow:
            return loudnessTpMax;
        case lufsIRow:
            return loudnessIntegrated;
        case matchRow:
            // Once the match value is held, the same row is explained as a drift.
            return held ? loudnessDrift : loudnessMatch;
        case lufsSRow:
            return loudnessShortTerm;
        case lufsMRow:
            return loudnessMomentary;
        case lraRow:
            return loudnessRange;
        case plrRow:
            return loudnessPlr;
        case resetRow:
            return loudnessReset;
        case lfePeakRow:
            return loudnessLfePeak;
        case tpOutRow:
            return loudnessTpOut;
        case refRow:
            return loudnessReference;
        case groupLufsIRow:
            return loudnessGroupIntegrated;
        case groupTpMaxRow:
            return loudnessGroupTpMax;
        case groupLraRow:
            return loudnessGroupRange;
        default:
            return {};
    }
}

juce::Rectangle<float> LoudnessPanel::matchButtonBox() const noexcept
{
    return {((float)getWidth() - 48.0f) / 2.0f, rowTop (matchRow) + 2.5f, 48.0f, 17.0f};
}

juce::Rectangle<float> LoudnessPanel::referenceToggleBox() const noexcept
{
    return {(float)getWidth() - 68.0f, rowTop (refRow) + 2.0f, 64.0f, 18.0f};
}

juce::Rectangle<int> LoudnessPanel::rowArea (int index) const noexcept
{
    const auto top = rowTop (index);
    // Squeezed tops are fractional, so the area is widened to whole pixels and a partial repaint
    // covers the row's edges.
    return juce::Rectangle<float> (0.0f, top, (float)getWidth(), rowHeight).getSmallestIntegerContainer();
}

//==============================================================================
bool LoudnessPanel::overMatchButton (juce::Point<float> position, int row) const noexcept
{
    return row == matchRow && matchButtonVisible && matchButtonBox().contains (position);
}

void LoudnessPanel::updateCursor()
{
    // The rows that clickRow reacts to over their width, plus refRow; resetRow is among them,
    // while matchRow counts only through its button.
    static constexpr int handRows[] = {grMaxRow, trimPeakRow, tpMaxRow, lufsIRow, lraRow, resetRow, lfePeakRow, tpOutRow, refRow};
    auto hand = matchButtonHover;
    for (auto row : handRows)
        hand = hand || row == hoverRow;
    setMouseCursor (hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void LoudnessPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.position.y);
    const auto overButton = overMatchButton (e.position, row);

    // Help goes out on every move, not only on a row change, since matchHeld may alter the text
    // under a resting row.
    widgetrules::callHook (onHoverHelp, overButton ? helptexts::loudnessApplyTrim : rowHelpText (row, matchHeld));

    if (overButton != matchButtonHover)
    {
        matchButtonHover = overButton;
        updateCursor();
        repaint();
    }
    if (row != hoverRow)
    {
        hoverRow = row;
        // Runs after hoverRow is stored; when the button state changed as well, this second call
        // settles the cursor with both values current.
        updateCursor();
    }
    if ((row == resetRow) != resetHover)
    {
        resetHover = row == resetRow;
        repaint();
    }
}

void LoudnessPanel::mouseEnter (const juce::MouseEvent& e)
{
    widgetrules::callHook (onHoverHelp, rowHelpText (rowAt (e.position.y), matchHeld));
}

void LoudnessPanel::mouseExit (const juce::MouseEvent&)
{
    widgetrules::hoverExit (onHoverHelp);
    if (resetHover || matchButtonHover || hoverRow != -1)
    {
        resetHover = false;
        matchButtonHover = false;
        hoverRow = -1;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void LoudnessPanel::mouseDown (const juce::MouseEvent& e)
{
    clickRow (rowAt (e.position.y), e.position);
}

void LoudnessPanel::clickRow (int row, juce::Point<float> position)
{
    const auto now = widgetrules::nowMillis();

    if (row == resetRow)
    {
        // Stays set until mouseUp, which JUCE delivers to the component that got the press even if
        // the mouse has left it.
        resetPressed = true;
        resetFlashUntil = now + resetFlashMs;
        repaint();
        widgetrules::callHook (onReset, ResetTarget::All);
        return;
    }

    if (row == matchRow)
    {
        // Only the button acts here; a click elsewhere in the row does nothing.
        if (matchButtonVisible && onMatchToTrim && matchButtonBox().contains (position))
            widgetrules::callHook (onMatchToTrim);
        return;
    }

    // The single resets below need the hook, while RESET above flashes even without one.
    if (! onReset)
        return;

    const auto deadline = now + clickFlashMs;
    // Stores the flash deadline and asks for a repaint before the hook runs; rows without a flash
    // pass a null pointer.
    const auto send = [this] (ResetTarget target, double* flash, double until)
    {
        if (flash != nullptr)
            *flash = until;
        repaint();
        widgetrules::callHook (onReset, target);
    };

    switch (row)
    {
        case grMaxRow:
            send (ResetTarget::GainReductionMax, &grMaxFlashUntil, deadline);
            break;
        case trimPeakRow:
            send (ResetTarget::TrimPeak, &trimPeakFlashUntil, deadline);
            break;
        case tpMaxRow:
            tpMaxClear = true; // the dot stops before the next update confirms it
            send (ResetTarget::TruePeakMax, &tpMaxFlashUntil, deadline);
            break;
        case lufsIRow:
            send (ResetTarget::IntegratedLoudness, &lufsIFlashUntil, deadline);
            break;
        case lraRow:
            send (ResetTarget::LoudnessRange, &lraFlashUntil, deadline);
            break;
        case lfePeakRow:
            send (ResetTarget::LfePeak, nullptr, 0.0);
            break;
        case tpOutRow:
            send (ResetTarget::OutputTruePeakMax, nullptr, 0.0);
            break;
        case refRow:
        {
            const auto box = referenceToggleBox();
            if (! referenceAvailable || ! box.contains (position))
                return;
            // The toggle's 64 px split in the middle: in a panel 200 px wide it spans x 132 to
            // 196, and 164 or more selects 5.1. The hook fires only when the choice changes.
            const auto want51 = position.x >= box.getX() + 32.0f;
            if (want51 != reference51)
            {
                reference51 = want51;
                widgetrules::callHook (onMeterReferenceChanged, want51);
            }
            repaint();
            break;
        }
        default:
            break;
    }
}

void LoudnessPanel::mouseUp (const juce::MouseEvent&)
{
    if (! resetPressed)
        return;
    resetPressed = false;
    repaint();
}

//==============================================================================
LoudnessPanel::Snapshot LoudnessPanel::takeSnapshot() const noexcept
{
    // Flattens the compared state into floats. A newly displayed value that is missing here won't
    // trigger a repaint by itself when it changes; the flash deadlines are left out because the
    // timer checks them separately.
    return {entry (lufsI),
            entry (lufsS),
            entry (lufsM),
            entry (lra),
            entry (matchValue),
            entry (matchHeld),
            entry (matchButtonVisible),
            entry (matchButtonHover),
            entry (peakOut),
            entry (tpMax),
            entry (plr),
            entry (correlation),
            entry (stereo),
            entry (hasLfe),
            entry (lfePeak),
            entry (tpOut),
            entry (referenceAvailable),
            entry (reference51),
            entry (groupLufsI),
            entry (groupTpMax),
            entry (groupLra),
            entry (groupShown),
            entry (trimPeak),
            entry (grSlow),
            entry (grFast),
            entry (grMax),
            entry (tpMaxClear),
            (float)correlationState,
            entry (resetHover),
            entry (resetPressed),
            entry (groupDimmed)};
}

bool LoudnessPanel::tpMaxDotLit (double now) const noexcept
{
    if (tpMaxClear)
        return false;
    // 1.5 blinks per second, lit during the first half of each cycle: at 700 ms the count is 1.05
    // and the dot is lit, at 1000 ms it is 1.5 and dark.
    const auto cycles = now / 1000.0 * 1.5;
    return cycles - std::floor (cycles) < 0.5;
}

void LoudnessPanel::timerCallback()
{
    // Comes first so that values pushed by the hook are in this tick's snapshot.
    widgetrules::callHook (onUpdate, *this);

    const auto now = widgetrules::nowMillis();
    // A correlation state other than 0 keeps the panel repainting on every tick, just like a
    // running flash or drift swell.
    auto animating = correlationState != 0;
    for (auto deadline :
         {driftSwellUntil, tpMaxFlashUntil, trimPeakFlashUntil, grMaxFlashUntil, lufsIFlashUntil, lraFlashUntil, resetFlashUntil})
        animating = animating || now < deadline;

    const auto snapshot = takeSnapshot();
    auto changed = false;
    for (size_t i = 0; i < snapshot.size(); ++i)
        changed = changed || ! (snapshot[i] == lastSnapshot[i]);
    lastSnapshot = snapshot;

    // The comparison with wasAnimating adds one last repaint after an animation ends, which clears
    // its final frame.
    const auto fullRepaint = animating || animating != wasAnimating || changed;
    wasAnimating = animating;

    // A pending over blinks until it is reset, whatever else is steady.
    const auto lit = tpMaxDotLit (now);
    const auto blinkMoved = lit != lastBlinkLit;
    lastBlinkLit = lit;

    if (fullRepaint)
        repaint();
    else if (blinkMoved)
        repaint (rowArea (tpMaxRow));
}

void LoudnessPanel::themeChanged()
{
    styleTrimLabel();
    repaint();
}

//==============================================================================
void LoudnessPanel::TrimSlider::mouseDown (const juce::MouseEvent& e)
{
    // A parameter attachment installs JUCE's Alt-click reset: only the double-click resets here.
    if (isDoubleClickReturnEnabled())
        setDoubleClickReturnValue (true, getDoubleClickReturnValue(), juce::ModifierKeys());
    FineTuneSlider::mouseDown (e);
}

void LoudnessPanel::setUpTrimControls()
{
    trimSlider.setLookAndFeel (&trimLookAndFeel);
    trimSlider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    trimSlider.setRange (-12.0, 6.0, 0.1);
    trimSlider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys());
    trimSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The angles are 1.25 pi and 2.75 pi, a sweep of 270 degrees, and the drag stops at both ends.
    trimSlider.setRotaryParameters (3.92699f, 8.63938f, true);
    addAndMakeVisible (trimSlider);

    trimLabel.setJustificationType (juce::Justification::centredRight);
    // A single click opens the editor, and losing the focus keeps the typed text instead of
    // discarding it.
    trimLabel.setEditable (true, false, false);
    styleTrimLabel();
    trimLabel.getEditText = [this] { return trimText(); };
    trimLabel.onTextChange = [this] { commitTypedTrim(); };
    // No notification is sent, since refreshing the label would otherwise run onTextChange and
    // commit its rounded text as if typed.
    trimSlider.onValueChange = [this] { trimLabel.setText (trimText(), juce::dontSendNotification); };
    trimLabel.setText (trimText(), juce::dontSendNotification);
    addAndMakeVisible (trimLabel);
}

void LoudnessPanel::styleTrimLabel()
{
    const auto background = theme.backgroundColour();
    // Keeps about 94 % of each channel's distance to white: 0 becomes 14 and 255 stays 255.
    const auto towardsWhite = [] (juce::uint8 c) { return (juce::uint8)juce::roundToInt (255.0 - (255.0 - c) * 0.9433963); };
    const auto editing = juce::Colour (towardsWhite (background.getRed()),
                                       towardsWhite (background.getGreen()),
                                       towardsWhite (background.getBlue()),
                                       background.getAlpha());

    trimLabel.setFont (theme.font (14.0f));
    trimLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    trimLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // The label stores these colours as plain values, so themeChanged has to run this method
    // again.
    trimLabel.setColour (juce::Label::textColourId, theme.colour (0.7f));
    trimLabel.setColour (juce::Label::backgroundWhenEditingColourId, editing);
    trimLabel.setColour (juce::Label::outlineWhenEditingColourId, theme.colour (0.3f));
    trimLabel.setColour (juce::Label::textWhenEditingColourId, theme.colour (0.85f));
}

juce::String LoudnessPanel::trimText() const
{
    return juce::String (trimSlider.getValue(), 1);
}

void LoudnessPanel::commitTypedTrim()
{
    // Text without a number leaves TRIM alone; the label shows the current value again.
    if (const auto typed = knobtext::parseTypedNumber (trimLabel.getText()))
    {
        const auto range = trimSlider.getRange();
        const auto interval = trimSlider.getInterval();
        auto target = range.clipValue (*typed);
        // Snaps to the interval counted from the range's start: with -12 and 0.1, a typed 1.26 is
        // 132.6 steps, rounds to 133 and gives 1.3. The second clip catches a rounding step past
        // the end.
        if (interval > 0.0)
            target = range.clipValue (range.getStart() + interval * std::round ((target - range.getStart()) / interval));
        // Compared as floats, so a difference too small for float precision starts no gesture.
        if ((float)target != (float)trimSlider.getValue())
        {
            const juce::Slider::ScopedDragNotification gesture (trimSlider);
            // Sent synchronously so that listeners see the change between the gesture's start and
            // end.
            trimSlider.setValue (target, juce::sendNotificationSync);
        }
    }
    trimLabel.setText (trimText(), juce::dontSendNotification);
}

void LoudnessPanel::layoutTrimControls()
{
    const auto top = rowTop (trimRow);
    trimSlider.setBounds (4, juce::roundToInt (top + 2.0f), 40, 40);
    const auto width = (float)getWidth();
    trimLabel.setBounds (juce::roundToInt (0.8f * width), juce::roundToInt (top), juce::roundToInt (0.2f * width), 22);
    // A drag of twice the slider's width, 80 px here, covers the full range, so this follows
    // setBounds.
    trimSlider.setMouseDragSensitivity (trimSlider.getWidth() * 2);
}
