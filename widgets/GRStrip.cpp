/*
 * On each timer tick one sample goes into a ring buffer, and the strip draws the ring as a
 * scrolling plot with the newest sample at the right edge. Clicks either step the range through
 * maxRangeSteps or leave a marker that remembers the value under it and moves left with the
 * history. Drawing maps samples through columnX and yFor, so curve, grid and markers share one
 * coordinate system. Timer, mouse handling and painting use the same ring and marker list without
 * a lock, relying on JUCE's message thread to run them one after another.
 */
#include "GRStrip.h"

#include "FallbackText.h"
#include "WidgetConventions.h"
#include "editor/HelpTexts.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float plotLeft = 30.0f;
constexpr float plotTop = 25.0f;
constexpr float dashes[] = {3.0f, 5.0f};

bool differs (float a, float b) noexcept
{
    return ! (a == b); // a NaN on either side is a change
}

// Dashes of a 1-pixel horizontal or vertical line as rectangles, so many dashes fill as one path.
void addDashes (juce::Path& path, juce::Point<float> from, juce::Point<float> to)
{
    const auto horizontal = from.y == to.y;
    const auto length = horizontal ? to.x - from.x : to.y - from.y;
    for (auto start = 0.0f; start < length; start += dashes[0] + dashes[1])
    {
        // The last dash is cut at the end of the line: with a length of 18 the dashes start at 0,
        // 8 and 16, and the third is only 2 long.
        const auto dash = std::min (dashes[0], length - start);
        if (horizontal)
            path.addRectangle (from.x + start, from.y - 0.5f, dash, 1.0f);
        else
            path.addRectangle (from.x - 0.5f, from.y + start, 1.0f, dash);
    }
}

const juce::String& minusSign()
{
    static const juce::String sign (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    return sign;
}
} // namespace

GRStrip::GRStrip (PhosphorTheme& t) : theme (t)
{
    theme.addListener (this);
    // An opaque component must cover its whole area itself, which the fillAll at the start of
    // paint does.
    setOpaque (true);
    startTimer (tickMs);
}

GRStrip::~GRStrip()
{
    stopTimer();
    theme.removeListener (this);
}

int GRStrip::nearestStep (int dB) noexcept
{
    auto best = 0;
    for (auto i = 1; i < (int)maxRangeSteps.size(); ++i)
        if (std::abs (dB - maxRangeSteps[(size_t)i]) < std::abs (dB - maxRangeSteps[(size_t)best]))
            best = i; // strictly nearer: a tie stays with the shallower step
    return best;
}

// Takes any dB value and snaps it to the nearest step. Unlike stepRange it does not call
// onMaxRangeChanged, so setting the range from outside causes no callback.
void GRStrip::setMaxRange (int dB)
{
    const auto index = nearestStep (dB);
    if (index == rangeIndex)
        return;
    rangeIndex = index;
    repaint();
}

GRStrip::GRSample GRStrip::sampleAt (int column) const noexcept
{
    // writeIndex is the slot the next tick overwrites, so it holds the oldest sample. Column 0
    // starts there, and column historySize - 1 reaches the slot written last.
    return history[(size_t)((writeIndex + juce::jlimit (0, historySize - 1, column)) % historySize)];
}

// Maps a reduction in dB, zero or negative, to a y that grows downwards. The plot leaves 25 above
// and 5 below, so with a depth of -12 and a height of 150 a value of -6 lies at 25 + 0.5 * 120 =
// 85. Positive and non-finite values sit on the zero line, and values beyond the range on the
// bottom edge.
float GRStrip::yFor (float value, int depthDb, int height) noexcept
{
    const auto range = (float)-depthDb;
    const auto plotHeight = (float)(height - 30);
    const auto depth = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, -value / range) : 0.0f;
    return plotTop + depth * plotHeight;
}

float GRStrip::columnX (int column) const noexcept
{
    // The 40 is the left margin of 30 plus the right margin of 10, so the last column falls
    // exactly on the "now" line.
    return plotLeft + (float)column * (float)(getWidth() - 40) / (float)(historySize - 1);
}

void GRStrip::timerCallback()
{
    // Read before markers are removed, so the tick that drops the last marker still repaints and
    // clears it from the screen.
    const auto hadMarkers = ! markers.empty();

    GRSample sample;
    if (getSample)
    {
        // Calls a copy, so a callback that replaces getSample does not destroy the function while
        // it is running.
        auto pull = getSample;
        sample = pull();
    }
    history[(size_t)writeIndex] = sample;
    writeIndex = (writeIndex + 1) % historySize;

    // Counts ticks without a change, stopping at historySize + 1 so the counter cannot overflow. A
    // NaN differs even from itself and therefore keeps the strip repainting.
    if (differs (sample.sustained, lastSample.sustained) || differs (sample.fast, lastSample.fast))
        unchangedTicks = 0;
    else
        unchangedTicks = std::min (unchangedTicks + 1, historySize + 1);
    lastSample = sample;

    for (auto& marker : markers)
        ++marker.age;
    // A marker is shown at column - age, moving one column per tick like the samples. One set at
    // column 5 is removed on the sixth tick.
    markers.erase (std::remove_if (markers.begin(), markers.end(), [] (const Marker& m) { return m.column - m.age < 0; }),
                   markers.end());

    // Once the same sample has arrived for more than historySize ticks, the whole ring holds it
    // and a repaint would give the same picture.
    if (hadMarkers || unchangedTicks <= historySize)
        repaint();
}

//==============================================================================
void GRStrip::stepRange (int delta)
{
    const auto next = rangeIndex + delta;
    if (next < 0 || next >= (int)maxRangeSteps.size())
        return;

    // Stored before the hook runs, because getMaxRange must already return the new value.
    rangeIndex = next;
    widgetrules::callHook (onMaxRangeChanged, getMaxRange());
    repaint();
}

void GRStrip::addMarker (int x, int y)
{
    const auto width = getWidth();
    // Clicks in the margins set no marker, and the width test keeps the division below from a zero
    // or negative plot width.
    if (x < 30 || x > width - 10 || width <= 40)
        return;

    // The inverse of columnX, rounded to the nearest column: in a strip 440 wide, x = 230 is 200 /
    // 400, halfway through the history.
    const auto column =
        juce::jlimit (0, historySize - 1, juce::roundToInt ((float)(x - 30) / (float)(width - 40) * (float)(historySize - 1)));
    // New markers are appended, so the front one is the oldest and makes room at the limit.
    if ((int)markers.size() >= maxMarkers)
        markers.erase (markers.begin());
    // The value is copied at the click, so the label keeps its number while the history scrolls
    // on.
    markers.push_back ({column, 0, sampleAt (column).fast, y});
    repaint();
}

void GRStrip::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // A higher index is a deeper range, so the minus box steps the index up and the plus box steps
    // it down.
    if (minusBox().contains (p))
        stepRange (1);
    else if (plusBox().contains (p))
        stepRange (-1);
    else
        addMarker (e.x, e.y);
}

void GRStrip::mouseMove (const juce::MouseEvent& e)
{
    // 1 stands for the minus box, 2 for the plus box and 0 for neither; paintHeader compares
    // against the same numbers.
    const auto hovered = minusBox().contains (e.position) ? 1 : (plusBox().contains (e.position) ? 2 : 0);
    if (hovered == hoverButton)
        return;
    hoverButton = hovered;
    repaint();
}

void GRStrip::mouseEnter (const juce::MouseEvent&)
{
    widgetrules::hoverEnter (onHoverHelp, helptexts::grStripHistory);
}

void GRStrip::mouseExit (const juce::MouseEvent&)
{
    widgetrules::hoverExit (onHoverHelp);
    // No further mouseMove arrives once the pointer has left, so the highlight is cleared here.
    if (hoverButton != 0)
    {
        hoverButton = 0;
        repaint();
    }
}

//==============================================================================
void GRStrip::paint (juce::Graphics& g)
{
    g.fillAll (theme.backgroundColour());
    paintHeader (g);
    paintGrid (g);
    paintHistory (g);

    const auto right = (float)getWidth() - 10.0f;
    juce::Path now;
    addDashes (now, {right, plotTop}, {right, (float)getHeight() - 5.0f});
    g.setColour (theme.colour (0.3f));
    g.fillPath (now);

    paintMarkers (g);
}

void GRStrip::paintHeader (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto plotWidth = width - 40;

    g.setColour (theme.colour (0.3f));
    g.setFont (theme.font (10.0f));
    g.drawText ("GAIN REDUCTION", juce::Rectangle<float> (30.0f, 0.0f, 200.0f, 25.0f), juce::Justification::centredLeft, false);

    g.setFont (theme.font (9.0f));
    g.drawText ("-3s",
                juce::Rectangle<float> ((float)plotWidth / 2.0f + 20.0f, 0.0f, 30.0f, 25.0f),
                juce::Justification::bottomRight,
                false);
    g.drawText (
        "NOW", juce::Rectangle<float> ((float)width - 40.0f, 0.0f, 30.0f, 25.0f), juce::Justification::bottomRight, false);

    paintRangeButton (g, minusBox(), minusSign(), rangeIndex < 3, hoverButton == 1);
    paintRangeButton (g, plusBox(), "+", rangeIndex > 0, hoverButton == 2);

    g.setColour (theme.colour (0.7f));
    g.setFont (theme.font (10.0f));
    g.drawText (juce::String (getMaxRange()), juce::Rectangle<int> (width - 106, 6, 28, 14), juce::Justification::centred, false);
}

void GRStrip::paintRangeButton (
    juce::Graphics& g, juce::Rectangle<float> box, const juce::String& sign, bool enabled, bool hovered)
{
    const auto outline = ! enabled ? 0.18f : (hovered ? 0.7f : 0.18f);
    const auto text = ! enabled ? 0.18f : (hovered ? 0.7f : 0.3f);
    g.setColour (theme.colour (outline));
    g.drawRect (box, 1.0f);
    g.setColour (theme.colour (text));
    g.setFont (theme.font (10.0f));
    fallbacktext::drawText (g, sign, box, juce::Justification::centred);
}

void GRStrip::paintGrid (juce::Graphics& g)
{
    const auto range = -getMaxRange();
    // A quarter of the range rounded up, giving at most four lines below zero: a range of 12 steps
    // by 3 down to -12, while 18 steps by 5 and ends at -15.
    const auto step = std::max ((range + 3) / 4, 1);
    const auto lines = range / step;
    const auto right = (float)getWidth() - 10.0f;

    juce::Path zeroLine, otherLines;
    g.setColour (theme.colour (0.4f));
    g.setFont (theme.font (9.0f));
    for (auto k = 0; k <= lines; ++k)
    {
        const auto value = -k * step;
        const auto y = yOf ((float)value);
        addDashes (k == 0 ? zeroLine : otherLines, {plotLeft, y}, {right, y});
        g.drawText (juce::String (value),
                    juce::Rectangle<float> (0.0f, y - 6.0f, 27.0f, 12.0f),
                    juce::Justification::centredRight,
                    false);
    }
    g.setColour (theme.colour (0.3f));
    g.fillPath (zeroLine);
    g.setColour (theme.colour (0.18f));
    g.fillPath (otherLines);
}

void GRStrip::paintHistory (juce::Graphics& g)
{
    juce::Path area;
    area.preallocateSpace (3 * (historySize + 3));
    // The outline starts and ends on the zero line, so the fill covers what lies between that line
    // and the curve.
    area.startNewSubPath (plotLeft, yOf (0.0f));
    for (auto i = 0; i < historySize; ++i)
        area.lineTo (columnX (i), yOf (sampleAt (i).sustained));
    area.lineTo ((float)getWidth() - 10.0f, yOf (0.0f));
    area.closeSubPath();
    g.setColour (theme.colour (0.55f).withAlpha ((juce::uint8)0x66));
    g.fillPath (area);

    juce::Path spikes;
    spikes.preallocateSpace (historySize * 6);
    for (auto i = 0; i < historySize; ++i)
    {
        const auto s = sampleAt (i);
        // Values are negative, so a smaller fast value is a deeper one. The test also keeps the
        // rectangle's height from going negative, as a deeper value has a larger y.
        if (s.fast < s.sustained)
        {
            const auto top = yOf (s.sustained);
            spikes.addRectangle (columnX (i) - 0.5f, top, 1.0f, yOf (s.fast) - top);
        }
    }
    g.setColour (theme.colour (0.85f));
    g.fillPath (spikes);
}

std::vector<GRStrip::MarkerLabel> GRStrip::markerLabels() const
{
    std::vector<MarkerLabel> labels;
    if (markers.empty())
        return labels;

    const auto width = (float)getWidth();
    const auto bottom = (float)getHeight() - 5.0f;
    const auto font = theme.font (10.0f);
    labels.reserve (markers.size());

    for (const auto& marker : markers)
    {
        const auto d = marker.column - marker.age;
        if (d < 0 || d >= historySize)
            continue;

        MarkerLabel label;
        label.x = columnX (d);
        label.text = juce::String (marker.value, 1) + " dB";
        const auto bw = font.getStringWidthFloat (label.text) + 10.0f;
        const auto bh = font.getHeight() + 4.0f;
        auto bx = label.x - bw / 2.0f;
        // Centred on the marker, then pushed back at either edge: in a strip 440 wide, a label 60
        // wide at x = 420 moves from 390 to 370.
        bx = bx < 30.0f ? 30.0f : std::min (bx, width - 10.0f - bw);
        auto by = (float)marker.y + 6.0f;
        by = by < plotTop ? plotTop : std::min (by, bottom - bh);
        label.box = {bx, by, bw, bh};

        // Move down below every placed label it overlaps, but never out of the plot.
        auto moved = true;
        auto stop = false;
        // Moving below one label can cause an overlap with one checked earlier, so the scan
        // repeats until a pass moves nothing. The pass limit bounds the work.
        for (size_t pass = 0; moved && ! stop && pass < labels.size() + 4; ++pass)
        {
            moved = false;
            for (size_t i = 0; i < labels.size() && ! stop; ++i)
            {
                if (! label.box.intersects (labels[i].box))
                    continue;
                label.box.setY (labels[i].box.getBottom() + 2.0f);
                moved = true;
                if (label.box.getBottom() > bottom)
                {
                    // With no room left below, the label is pinned to the bottom of the plot and
                    // the search ends, even if it still covers another label.
                    label.box.setY (bottom - bh);
                    stop = true;
                }
            }
        }
        // Placed labels stay where they are; only markers later in the list move to avoid them.
        labels.push_back (std::move (label));
    }
    return labels;
}

void GRStrip::paintMarkers (juce::Graphics& g)
{
    const auto labels = markerLabels();
    const auto bottom = (float)getHeight() - 5.0f;
    g.setFont (theme.font (10.0f));

    for (const auto& label : labels)
    {
        g.setColour (theme.colour (0.7f).withAlpha ((juce::uint8)0xB2));
        // The line goes down before its label, so the nearly opaque box covers it and the text
        // stays readable.
        g.fillRect (juce::Rectangle<float> (label.x, plotTop, 1.0f, bottom - plotTop));

        g.setColour (theme.backgroundColour().withAlpha ((juce::uint8)0xEB));
        g.fillRoundedRectangle (label.box, 2.0f);
        g.setColour (theme.colour (0.7f));
        g.drawRoundedRectangle (label.box, 2.0f, 1.0f);
        g.setColour (theme.colour (0.85f));
        g.drawText (label.text, label.box.toNearestInt(), juce::Justification::centred, false);
    }
}
