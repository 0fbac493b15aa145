// Gallery pages of the utility rows (full and compact, each slot live, identical and different
// slots, MATCH on and off, hovered and pressed), the header holding both MATCH buttons, and the
// sky-tau slider at three values.
#include "Gallery.h"
#include "editor/PhosphorLookAndFeel.h"
#include "processor/Identifiers.h"
#include "support/ProcessorFixtures.h"
#include "widgets/BoreaUtilityRow.h"
#include "widgets/QuorUtilityRow.h"
#include "widgets/SkyTauSlider.h"

#include <memory>

namespace
{
// Names the eight situations a utility row is drawn in. Each value acts in two places: processorIn
// shapes the parameters and compare slots from it, and applyButtonStates forces a button's look
// for the hover and press values. The row states need both, so a new value usually means a look at
// both functions and an entry in rowStates.
enum class State
{
    slotA,
    slotB,
    identical,
    different,
    matchOn,
    hoverAB,
    hoverCopy,
    pressedCopy
};

// Pairs a state with the text drawn left of its row. The caption points at a string literal, so
// nothing here owns or frees it.
struct StateInfo
{
    State state;
    const char* caption;
};

// The order here is the order of the lines down the full and compact pages. Both pages take their
// height from std::size of this array, so a new entry makes them taller by itself.
const StateInfo rowStates[] = {{State::slotA, "A live"},
                               {State::slotB, "B live"},
                               {State::identical, "A = B (dot)"},
                               {State::different, "A != B"},
                               {State::matchOn, "MATCH on"},
                               {State::hoverAB, "A/B hovered"},
                               {State::hoverCopy, "copy hovered"},
                               {State::pressedCopy, "copy pressed"}};

// A processor whose compare slots and MATCH switches are in the state's shape.
std::unique_ptr<PluginProcessor> processorIn (State state)
{
    auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->flushPendingSlotSeed();
    auto& slots = processor->abSlots;

    slots.seedBoth ("INIT");
    // Both slots start from one seed. For every state but identical, the gain then moves to 2.5
    // and is stored, which sets the slots apart; the hover, press and MATCH states therefore also
    // show differing slots.
    if (state != State::identical)
    {
        testsupport::setPlain (*processor, ids::gain, 2.5f);
        slots.storeCurrent ("INIT");
    }
    // The switch comes after the store, so the changed gain is stored before slot 1 goes live.
    if (state == State::slotB)
        slots.switchTo (1);
    if (state == State::matchOn)
    {
        testsupport::setPlain (*processor, ids::match, 1.0f);
        testsupport::setPlain (*processor, ids::quorMatch, 1.0f);
    }
    return processor;
}

// Sets the button state directly, as no mouse takes part in a gallery page. States without a
// branch leave both buttons as they were.
void applyButtonStates (State state, juce::Button& ab, juce::Button& copy)
{
    if (state == State::hoverAB)
        ab.setState (juce::Button::buttonOver);
    if (state == State::hoverCopy)
        copy.setState (juce::Button::buttonOver);
    if (state == State::pressedCopy)
        copy.setState (juce::Button::buttonDown);
}

// One row in a state, painted at its bounds in the page, on the editor's look-and-feel.
template <typename Row>
void paintRow (
    juce::Graphics& g, PhosphorTheme& theme, PluginProcessor& processor, State state, juce::Rectangle<int> bounds, bool compact)
{
    // Declared before the parent and the row so that it is destroyed after them; a look-and-feel
    // must outlive the components that use it.
    PhosphorLookAndFeel look (theme);
    juce::Component parent;
    parent.setLookAndFeel (&look);
    // The page position travels in the parent's bounds, since paintAt is given no position. The
    // row inside then fills the parent from (0, 0).
    parent.setBounds (bounds);
    {
        Row row (theme, processor.getParameterState(), processor.abSlots);
        parent.addAndMakeVisible (row);
        row.compact = compact;
        row.setBounds (parent.getLocalBounds());
        // setBounds calls resized only when the size changes, so this explicit call lays the row
        // out with the compact flag in any case.
        row.resized();
        row.refreshSlotButtons();
        // Comes after the refresh so that the forced hover or press is the last change before
        // painting.
        applyButtonStates (state, row.abButton, row.copyButton);

        gallery::paintAt (g, parent);
        // Detaches the row without deleting it; the row is a local that ends with this block,
        // before the parent drops its look-and-feel.
        parent.removeAllChildren();
    }
    parent.setLookAndFeel (nullptr);
}

constexpr int captionWidth = 110;

// Makes the blank, filled canvas of a page. juce::Image shares its pixels between copies, so the
// caller can open a Graphics of its own on the returned image and draw on the same canvas.
juce::Image page (PhosphorTheme& theme, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (theme.backgroundColour().brighter (0.08f));
    return image;
}

template <typename Row> juce::Image fullRows (PhosphorTheme& theme, int rowWidth, int rowHeight)
{
    // Leaves 12 pixels between rows: a 30 pixel row gives a pitch of 42, and eight states a page
    // 10 + 42 * 8 = 346 high.
    const int pitch = rowHeight + 12;
    auto image = page (theme, captionWidth + rowWidth + 10, 10 + pitch * (int)std::size (rowStates));
    juce::Graphics g (image);
    auto y = 10;
    for (const auto& s : rowStates)
    {
        gallery::caption (g, theme, s.caption, {6, y, captionWidth - 10, rowHeight});
        // The temporary processor lives until the end of this whole statement, so it outlasts the
        // row that paintRow builds on it.
        paintRow<Row> (g, theme, *processorIn (s.state), s.state, {captionWidth, y, rowWidth, rowHeight}, false);
        y += pitch;
    }
    return image;
}

// The compact row at the three sizes across, one state a line.
template <typename Row> juce::Image compactRows (PhosphorTheme& theme)
{
    const juce::Point<int> sizes[] = {{110, 24}, {115, 25}, {276, 60}};
    // The tallest size is 60, which leaves 12 pixels before the next line.
    const int pitch = 72;
    // The columns start at x = 110, 230 and 355 and the last ends at 631, inside the width of 651.
    auto image = page (theme, captionWidth + 110 + 115 + 276 + 40, 24 + pitch * (int)std::size (rowStates));
    juce::Graphics g (image);

    auto x = captionWidth;
    for (const auto& size : sizes)
    {
        gallery::caption (g, theme, juce::String (size.x) + " x " + juce::String (size.y), {x, 4, size.x, 14});
        x += size.x + 10;
    }

    auto y = 24;
    for (const auto& s : rowStates)
    {
        gallery::caption (g, theme, s.caption, {6, y, captionWidth - 10, 24});
        x = captionWidth;
        // One processor serves all three sizes of a line, while paintRow builds a new row for
        // each.
        const auto processor = processorIn (s.state);
        for (const auto& size : sizes)
        {
            paintRow<Row> (g, theme, *processor, s.state, {x, y, size.x, size.y}, true);
            x += size.x + 10;
        }
        y += pitch;
    }
    return image;
}

juce::Image boreaFull (PhosphorTheme& theme)
{
    return fullRows<BoreaUtilityRow> (theme, 300, 30);
}

juce::Image boreaCompact (PhosphorTheme& theme)
{
    return compactRows<BoreaUtilityRow> (theme);
}

juce::Image quorFull (PhosphorTheme& theme)
{
    return fullRows<QuorUtilityRow> (theme, 400, 24);
}

juce::Image quorCompact (PhosphorTheme& theme)
{
    return compactRows<QuorUtilityRow> (theme);
}

// The editor's use: the first row compact at 115 x 25 with both MATCH buttons hosted beside it.
juce::Image header (PhosphorTheme& theme)
{
    const State states[] = {State::slotA, State::slotB, State::identical, State::matchOn};
    // Matched to states by index, so the two arrays must keep the same order and length.
    const char* captions[] = {"A live", "B live", "A = B (dot)", "both MATCH on"};
    const int pitch = 37;
    auto image = page (theme, captionWidth + 260, 10 + pitch * (int)std::size (states));
    juce::Graphics g (image);

    for (size_t i = 0; i < std::size (states); ++i)
    {
        const auto y = 10 + pitch * (int)i;
        gallery::caption (g, theme, captions[i], {6, y, captionWidth - 10, 25});

        auto processor = processorIn (states[i]);
        PhosphorLookAndFeel look (theme);
        juce::Component bar;
        bar.setLookAndFeel (&look);
        bar.setBounds (captionWidth, y, 250, 25);
        {
            BoreaUtilityRow first (theme, processor->getParameterState(), processor->abSlots);
            // Only this row's MATCH button is shown. The row itself never joins the bar, but it
            // must stay alive until the bar is painted because it owns that button.
            QuorUtilityRow second (theme, processor->getParameterState(), processor->abSlots);
            first.compact = true;
            second.compact = true;
            bar.addAndMakeVisible (first);
            first.setBounds (0, 0, 115, 25);
            first.resized();
            // Adding the button to the bar takes it out of any parent it had, so its bounds now
            // count from the bar's left edge. They are set after first.resized(), so that layout
            // cannot move the button again.
            bar.addAndMakeVisible (first.matchButton);
            first.matchButton.setBounds (121, 0, 60, 25);
            bar.addAndMakeVisible (second.matchButton);
            second.matchButton.setBounds (185, 0, 60, 25);

            gallery::paintAt (g, bar);
            bar.removeAllChildren();
        }
        bar.setLookAndFeel (nullptr);
    }
    return image;
}

juce::Image skyTau (PhosphorTheme& theme)
{
    const float values[] = {0.3f, 1.0f, 3.0f};
    // Three columns 80 apart start at x = 10, 90 and 170, giving a page 260 wide.
    auto image = page (theme, 20 + 80 * (int)std::size (values), 150);
    juce::Graphics g (image);
    for (size_t i = 0; i < std::size (values); ++i)
    {
        const auto x = 10 + 80 * (int)i;
        gallery::caption (g, theme, juce::String (values[i], 1), {x, 4, 60, 14});
        PhosphorLookAndFeel look (theme);
        juce::Component parent;
        parent.setLookAndFeel (&look);
        parent.setBounds (x, 22, 60, 120);
        {
            SkyTauSlider tau (theme, 1.0f);
            parent.addAndMakeVisible (tau);
            tau.setBounds (parent.getLocalBounds());
            // Set before painting, so each column shows the value its caption gives to one
            // decimal.
            tau.setValue (values[i]);
            gallery::paintAt (g, parent);
            parent.removeAllChildren();
        }
        parent.setLookAndFeel (nullptr);
    }
    return image;
}

// These namespace-scope objects tie a page name to the function that draws it. They are
// constructed during static initialisation, so a new page needs only another line here.
const gallery::Registration boreaFullPage{"utility-borea-full", boreaFull};
const gallery::Registration boreaCompactPage{"utility-borea-compact", boreaCompact};
const gallery::Registration quorFullPage{"utility-quor-full", quorFull};
const gallery::Registration quorCompactPage{"utility-quor-compact", quorCompact};
const gallery::Registration headerPage{"utility-header", header};
const gallery::Registration skyTauPage{"utility-skytau", skyTau};
} // namespace
