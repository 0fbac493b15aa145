/*
 * Keeps the last pushed Values record, turns it into row texts and works out which rows have to be
 * redrawn. setValues compares text keys built before and after the new record is stored, and sends
 * the changed areas to repaintArea. The trim has a second source: the knob's callback writes it
 * straight into the record, while typed text goes to the parameter through the knob's attachment.
 * Alarms are derived from the record on demand, so texts, hover help and painting agree. The row
 * baselines used here are repeated in the paint code and the two must change together.
 */
#include "ReadoutPanel.h"

#include "QuorWidgetSupport.h"
#include "WidgetConventions.h"
#include "editor/HelpTexts.h"

#include <cmath>

namespace
{
/** An optional sign, then a digit, or a point and a digit; the rest is ignored. */
bool startsWithNumber (const juce::String& text)
{
    // getDoubleValue returns 0 for text without a number, so without this test a typed "abc" would
    // set the trim to 0. "+.5" and "-6 dB" pass; "-" and "." do not.
    auto p = text.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    if (juce::CharacterFunctions::isDigit (*p))
        return true;
    return *p == '.' && juce::CharacterFunctions::isDigit (p[1]);
}

bool sameFloat (float a, float b) noexcept
{
    return a == b;
}
} // namespace

bool ReadoutPanel::Values::operator== (const Values& o) const noexcept
{
    // A NaN in either record makes this false, so setValues goes on to compare texts. There both
    // sides read "--", and the row is still not repainted.
    return sameFloat (pkIn, o.pkIn) && sameFloat (clipDepth, o.clipDepth) && sameFloat (clipPercent, o.clipPercent)
           && sameFloat (trim, o.trim) && sameFloat (tp, o.tp) && sameFloat (tpMax, o.tpMax) && sameFloat (lufsI, o.lufsI)
           && sameFloat (lra, o.lra) && sameFloat (lfePeak, o.lfePeak) && sameFloat (clipBalFront, o.clipBalFront)
           && sameFloat (clipBalSurround, o.clipBalSurround) && sameFloat (clipBalHeight, o.clipBalHeight)
           && sameFloat (match, o.match) && matchHeld == o.matchHeld && matchValid == o.matchValid
           && valuesValid == o.valuesValid;
}

ReadoutPanel::ReadoutPanel (PhosphorTheme& t, juce::RangedAudioParameter& quorTrim, bool lfe, bool groups, bool height)
    : theme (t), trimKnob (t, quorTrim), resetButton ("reset", t), hasLfe (lfe), hasGroups (groups), hasHeight (height),
      hasLowerSection (lfe || groups)
{
    theme.addListener (this);

    // The lambda reads onHoverHelp at the time of the call, so the owner may set or replace the
    // hook after construction.
    trimKnob.onHoverHelp = [this] (const juce::String& text) { widgetrules::callHook (onHoverHelp, text); };
    trimKnob.onValueChanged = [this] (float attenuation)
    {
        // The knob works in attenuation and the row shows a gain: 6 is stored as -6. Because the
        // record changes here, a later setValues with the same trim finds no difference, so the
        // repaint has to be requested now.
        values.trim = 0.0f - attenuation;
        repaintArea (getLocalBounds());
    };
    // Takes the starting value from the knob, so the row is right before the first callback or
    // pushed record.
    values.trim = 0.0f - trimKnob.valueFromProportion();
    addAndMakeVisible (trimKnob);

    resetButton.onClick = [this] { widgetrules::callHook (onReset); };
    resetButton.helpText = helptexts::readoutReset;
    resetButton.onHoverHelp = [this] (const juce::String& text) { widgetrules::callHook (onHoverHelp, text); };
    addAndMakeVisible (resetButton);

    trimLabel.setJustificationType (juce::Justification::centredRight);
    // A single click opens the editor, a double click has no role of its own, and losing focus
    // keeps the typed text instead of discarding it.
    trimLabel.setEditable (true, false, false);
    trimLabel.setBorderSize (juce::BorderSize<int> (0));
    styleLabel();
    addAndMakeVisible (trimLabel);
    trimLabel.onTextChange = [this] { commitTypedTrim(); };
    // Gives the number without the " dB" that trimText adds.
    trimLabel.getEditText = [this] { return quorwidgets::fixed (values.trim, 1); };

    // Twelve is the largest possible number of keys: nine fixed rows, LFE peak, clip balance and
    // the lamp. The vectors are reused by setValues and need not grow.
    oldKeys.reserve (12);
    newKeys.reserve (12);
}

ReadoutPanel::~ReadoutPanel()
{
    theme.removeListener (this);
}

void ReadoutPanel::styleLabel()
{
    // Outside editing the label is fully transparent, because paint draws the trim value itself;
    // only the editing colours are visible. The label stores copies of the theme's font and
    // colours, so this must run again whenever the theme changes.
    trimLabel.setFont (theme.font (13.0f));
    trimLabel.setColour (juce::Label::textColourId, juce::Colour (0));
    trimLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0));
    trimLabel.setColour (juce::Label::outlineColourId, juce::Colour (0));
    trimLabel.setColour (juce::Label::backgroundWhenEditingColourId, theme.backgroundColour().brighter (0.06f));
    trimLabel.setColour (juce::Label::textWhenEditingColourId, theme.colour (0.85f));
    trimLabel.setColour (juce::Label::outlineWhenEditingColourId, theme.colour (0.3f));
}

void ReadoutPanel::themeChanged()
{
    styleLabel();
    repaint();
}

void ReadoutPanel::resized()
{
    trimKnob.setBounds (-4, 113, 56, 56);
    trimLabel.setBounds (101, 124, 52, 15);
    // The button moves down when the LFE or clip balance rows take up the space below the loudness
    // range.
    resetButton.setBounds (122, hasLowerSection ? 330 : 282, 52, 20);
}

void ReadoutPanel::commitTypedTrim()
{
    // The sign is dropped, since the parameter is an attenuation: "-6" and "6" both ask for 6 dB,
    // and "45" is limited to 30 before snapping. Text that does not start with a number leaves the
    // parameter alone.
    const auto typed = trimLabel.getText().trim();
    if (startsWithNumber (typed))
    {
        const auto v = typed.getDoubleValue();
        if (std::isfinite (v))
        {
            const auto& range = trimKnob.parameter.getNormalisableRange();
            trimKnob.attachment->setValueAsCompleteGesture (range.snapToLegalValue ((float)juce::jlimit (0.0, 30.0, std::abs (v))));
        }
    }
    // Cleared after accepted and rejected input alike, as the painted row shows the value. Without
    // notification, so that onTextChange does not run again.
    trimLabel.setText ({}, juce::dontSendNotification);
}

bool ReadoutPanel::isFlashing() const noexcept
{
    return flashUntil > widgetrules::nowMillis();
}

void ReadoutPanel::startMatchFlash()
{
    // A call during a flash restarts the 2000 ms from now; it does not add to them. This asks for
    // one repaint only, and the later frames of the flash come from setValues.
    flashUntil = widgetrules::nowMillis() + 2000.0;
    repaintArea (getLocalBounds());
}

//==============================================================================
juce::String ReadoutPanel::pkInText() const { return quorwidgets::peakText (values.pkIn); }
juce::String ReadoutPanel::clipDepthText() const { return quorwidgets::fixed (values.clipDepth, 1) + " dB"; }
juce::String ReadoutPanel::clipPercentText() const { return quorwidgets::fixed (values.clipPercent, 1) + " %"; }
juce::String ReadoutPanel::trimText() const { return quorwidgets::fixed (values.trim, 1) + " dB"; }
juce::String ReadoutPanel::tpText() const { return quorwidgets::truePeakText (values.tp); }
juce::String ReadoutPanel::tpMaxText() const { return quorwidgets::truePeakText (values.tpMax); }
juce::String ReadoutPanel::lufsText() const { return quorwidgets::fixed (values.lufsI, 1); }
juce::String ReadoutPanel::lraText() const { return quorwidgets::fixed (values.lra, 1) + " LU"; }
juce::String ReadoutPanel::lfeText() const { return quorwidgets::fixed (values.lfePeak, 1) + " dB"; }

juce::String ReadoutPanel::matchText() const
{
    if (! values.matchValid)
        return {};
    return (values.match >= 0.0f ? "+" : "") + quorwidgets::fixed (values.match, 1);
}

juce::Rectangle<int> ReadoutPanel::rowRectangle (float baseline, float fontSize, bool bold) const
{
    auto font = theme.font (fontSize);
    if (bold)
        font = font.boldened();
    const auto h = font.getHeight();
    // Leaves 14 pixels above the text and 14 plus 0.35 of the font height below the baseline. With
    // a height of 20 and a baseline of 100 the area runs from 66 to 121. paintRow culls with the
    // same rectangle, so a row repainted through its key is not skipped.
    return juce::Rectangle<float> (0.0f, baseline - h - 14.0f, (float)getWidth(), 28.0f + 1.35f * h).getSmallestIntegerContainer();
}

void ReadoutPanel::buildRowKeys (std::vector<RowKey>& keys) const
{
    keys.clear();
    // An alarm can change while the text stays the same: clip depths of 3.0 and 3.04 both read
    // "3.0 dB", but only the second is above the limit. The mark makes the keys differ, so the row
    // is redrawn in its new brightness.
    const auto alarmMark = [] (bool on) { return on ? juce::String ("|!") : juce::String ("|-"); };
    keys.push_back ({pkInText(), rowRectangle (55.0f, 13.0f, false), false});
    keys.push_back ({clipDepthText() + alarmMark (clipDepthAlarm()), rowRectangle (76.0f, 13.0f, false), false});
    keys.push_back ({clipPercentText(), rowRectangle (97.0f, 13.0f, false), false});
    keys.push_back ({trimText(), rowRectangle (136.0f, 13.0f, false), false});
    keys.push_back ({tpText(), rowRectangle (158.0f, 13.0f, false), false});
    keys.push_back ({tpMaxText() + alarmMark (tpMaxAlarm()), rowRectangle (183.0f, 13.0f, false), false});
    keys.push_back ({lufsText() + alarmMark (lufsAlarm()), rowRectangle (229.0f, 18.0f, true), false});
    // The prefix stands for the row's label, which switches between MATCH and DRIFT even when the
    // number stays. This is the one key marked as flashing.
    keys.push_back ({juce::String (values.matchHeld ? "D|" : "M|") + (values.matchValid ? quorwidgets::fixed (values.match, 1) : juce::String ("none")),
                     rowRectangle (246.0f, 13.0f, false),
                     true});
    keys.push_back ({lraText(), rowRectangle (263.0f, 13.0f, false), false});
    if (hasLfe)
        keys.push_back ({lfeText(), rowRectangle (297.0f, 13.0f, false), false});
    if (hasGroups)
        keys.push_back ({quorwidgets::fixed (values.clipBalFront, 1) + "|" + quorwidgets::fixed (values.clipBalSurround, 1) + "|"
                             + quorwidgets::fixed (values.clipBalHeight, 1),
                         rowRectangle (319.0f, 13.0f, false),
                         false});
    // The lamp follows the combined alarm, so it is redrawn only when the first alarm starts or
    // the last one ends. The area is centred on the lamp at (45, 17).
    keys.push_back ({anyAlarm() ? "on" : "off", {27, -1, 36, 36}, false});
}

void ReadoutPanel::setValues (const Values& newValues)
{
    // While a flash runs, even an unchanged record must get past the early return, or the pulse
    // would stand still. flashWasRunning allows one more pass after the end, which redraws the row
    // in its steady colour.
    const auto running = isFlashing();
    if (! running && ! flashWasRunning && newValues == values)
        return;

    // buildRowKeys reads the stored record, so the old keys have to be built before the assignment
    // and the new ones after it.
    buildRowKeys (oldKeys);
    values = newValues;
    buildRowKeys (newKeys);

    // Equal indices mean the same row in both lists, because the flags that add rows are set in
    // the constructor.
    for (size_t i = 0; i < newKeys.size() && i < oldKeys.size(); ++i)
        if (newKeys[i].text != oldKeys[i].text || (newKeys[i].flashes && (running || flashWasRunning)))
            repaintArea (newKeys[i].area);

    flashWasRunning = running;
}

//==============================================================================
ReadoutPanel::Cell ReadoutPanel::cellAt (juce::Point<float> p) const noexcept
{
    const auto y = p.y;
    const auto within = [y] (float lo, float hi) { return y > lo && y < hi; };

    // The order of the tests decides overlaps. The lamp lies inside the heading band, so it comes
    // first; a y of 233 belongs to both LUFS-I and MATCH and gives LUFS-I, and 250 gives MATCH
    // rather than LRA. Apart from the lamp, x is ignored.
    if (p.getDistanceFrom ({45.0f, 17.0f}) < 8.0f)
        return Cell::lamp;
    if (within (8, 28))
        return Cell::heading;
    if (within (41, 60))
        return Cell::pkIn;
    if (within (62, 81))
        return Cell::clipDepth;
    if (within (83, 102))
        return Cell::clipPercent;
    if (within (122, 141))
        return Cell::trim;
    if (within (144, 163))
        return Cell::tp;
    if (within (169, 188))
        return Cell::tpMax;
    if (within (205, 235))
        return Cell::lufsI;
    if (within (232, 251))
        return Cell::match;
    if (within (249, 268))
        return Cell::lra;
    if (hasLfe && within (283, 302))
        return Cell::lfePeak;
    if (hasGroups && within (305, 324))
        return Cell::clipBalance;
    return Cell::none;
}

juce::String ReadoutPanel::helpTextForCell (Cell cell) const
{
    using namespace helptexts;
    switch (cell)
    {
        // The text depends on the alarms at the moment of the call, so a change under a resting
        // pointer shows with the next mouse move.
        case Cell::lamp: return anyAlarm() ? readoutAlarm : readoutAlarmLight;
        case Cell::heading: return readoutPanel;
        case Cell::pkIn: return readoutPkIn;
        case Cell::clipDepth: return clipDepthAlarm() ? readoutClipDepthAlarm : readoutClipDepth;
        case Cell::clipPercent: return readoutClipPercent;
        case Cell::trim: return readoutTrim;
        case Cell::tp: return readoutTp;
        case Cell::tpMax: return tpMaxAlarm() ? readoutTpMaxAlarm : readoutTpMax;
        case Cell::lufsI: return lufsAlarm() ? readoutLufsAlarm : readoutLufsI;
        case Cell::match: return values.matchHeld ? readoutDrift : readoutMatch;
        case Cell::lra: return readoutLra;
        case Cell::lfePeak: return readoutLfePeak;
        case Cell::clipBalance: return readoutClipBalance;
        case Cell::none: break;
    }
    return {};
}

void ReadoutPanel::mouseMove (const juce::MouseEvent& e)
{
    // Skips the cell search and the string when nobody listens.
    if (onHoverHelp)
        widgetrules::callHook (onHoverHelp, helpTextForCell (cellAt (e.position)));
}

void ReadoutPanel::mouseExit (const juce::MouseEvent&)
{
    widgetrules::hoverExit (onHoverHelp);
}
