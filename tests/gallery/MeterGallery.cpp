// Gallery pages of the metering band: the whole region with live-looking readings, the loudness
// panel in its layouts and states, and the TRIM knob across its range.
#include "Gallery.h"
#include "editor/PhosphorLookAndFeel.h"
#include "platform/Platform.h"
#include "support/MouseEvents.h"
#include "widgets/MeteringRegion.h"

#include <cmath>
#include <limits>

namespace
{
// A fixed moment: every sine at 0, the TP MAX blink in its lit half.
double galleryNow() noexcept
{
    // Returns the same value on every call, so no time passes between two readings and animated
    // parts come out the same on every run.
    return 1.0e6;
}

// The override is global to the program, and the destructor takes it away on every way out of a
// page. It clears the override instead of restoring an earlier one, so two of these must not be
// nested.
struct FrozenClock
{
    FrozenClock() { platform::setClockOverride (&galleryNow); }
    ~FrozenClock() { platform::setClockOverride (nullptr); }
};

juce::MouseEvent click (juce::Component& target, juce::Point<float> position)
{
    return testsupport::mouseEventFor (
        target, position, juce::ModifierKeys::leftButtonModifier, juce::Time::getCurrentTime(), position);
}

struct Readings
{
    // The defaults describe a healthy stereo signal. A page copies them and changes a few fields,
    // so a new field needs a default that leaves the other cases as they are.
    juce::String format{"STEREO"};
    bool stereo = true, lfe = false, referenceAvailable = false, reference51 = false;
    float lufsI = -13.8f, lufsS = -12.9f, lufsM = -11.6f, lra = 5.4f;
    float peakOut = -1.2f, tpMax = -0.6f, correlation = 0.62f, lfePeak = -9.5f, tpOut = -0.9f;
    float trimPeak = -0.8f, grSlow = -2.4f, grFast = -3.9f, grMax = -6.2f;
    float match = -2.3f;
    bool matchHeld = false, matchButton = false, tpMaxClear = true;
    bool groupShown = false, groupDimmed = false;
};

/** The editor's update hook, filled from readings. */
void feed (LoudnessPanel& p, const Readings& r)
{
    // The format goes in first, ahead of the readings that depend on it. The LFE peak is passed on
    // just for formats that have that channel.
    p.setChannelFormat (r.format, r.stereo, r.lfe);
    if (r.lfe)
        p.setLfePeak (r.lfePeak);
    p.setLufsI (r.lufsI);
    p.setLufsS (r.lufsS);
    p.setLufsM (r.lufsM);
    p.setLra (r.lra);
    p.groupShown = r.groupShown;
    p.groupDimmed = r.groupDimmed;
    // Without a group the panel's own group values are left untouched, so they do not need a
    // placeholder here.
    if (r.groupShown)
    {
        p.groupLufsI = -14.2f;
        p.groupTpMax = -0.4f;
        p.groupLra = 6.1f;
    }
    p.setReferenceRows (r.referenceAvailable, r.reference51);
    // Needs both flags: a 5.1 reference that is not available gives no output value.
    if (r.referenceAvailable && r.reference51)
        p.tpOut = r.tpOut;
    p.setPeakOut (r.peakOut);
    p.setTpMax (r.tpMax);
    // Derived from two other readings, not stored: with the defaults -0.6 - (-13.8) = 13.2. The
    // idle case gives -140 - (-140) = 0.
    p.setPlr (r.tpMax - r.lufsI);
    p.setCorrelation (r.correlation);
    p.setTrimPeak (r.trimPeak);
    p.setGrSlow (r.grSlow);
    p.setGrFast (r.grFast);
    p.setGrMax (r.grMax);
    p.setTpMaxClear (r.tpMaxClear);
    p.setMatch (r.match, r.matchHeld);
    p.setMatchButtonVisible (r.matchButton);
}

/** A 6-second history of a limiter working on a loud mix, with spikes on the transients. */
GRStrip::GRSample historySample (int tick)
{
    const auto t = (float)tick;
    // Swings around -2.2 by at most 1.4 + 0.6, so it stays between -4.2 and -0.2 and never reaches
    // zero.
    const auto sustained = -2.2f - 1.4f * std::sin (t * 0.045f) - 0.6f * std::sin (t * 0.19f);
    // The tests run in order of strength, so a tick that fits two of them takes the larger spike.
    // Tick 161 divides by both 23 and 7 and gets 2.6; tick 70 is 3 x 23 + 1 and gets 1.2.
    const auto transient = (tick % 23 == 0) ? 2.6f : ((tick % 23 == 1) ? 1.2f : ((tick % 7 == 0) ? 0.7f : 0.0f));
    // Transients are subtracted, so the second value is never above the first. At tick 0 the pair
    // is -2.2 and -4.8.
    return {sustained, sustained - transient};
}

juce::Image region (PhosphorTheme& theme)
{
    // Comes first so that the time is frozen while the components are built, updated, painted and
    // destroyed.
    const FrozenClock clock;
    PhosphorLookAndFeel look (theme);
    juce::Component parent;
    parent.setLookAndFeel (&look);
    parent.setSize (760, 442);

    juce::Image image (juce::Image::ARGB, 760, 442, true);
    {
        MeteringRegion meters (theme);
        parent.addAndMakeVisible (meters);
        meters.setBounds (parent.getLocalBounds());

        // The meter pulls its readings through this callback, so it is set before timerCallback is
        // called by hand. Calling it directly avoids waiting for a real timer, which would need a
        // running message loop.
        meters.inputMeter.onUpdate = [] (InputMeter& m)
        {
            m.setLevels (-7.5f, -9.8f);
            m.setHolds (-2.1f, -3.4f);
        };
        meters.inputMeter.timerCallback();
        // The click follows the update because the holds must already have values.
        meters.inputMeter.mouseDown (click (meters.inputMeter, {20.0f, 200.0f})); // the left hold flashing

        auto tick = 0;
        meters.grStrip.setMaxRange (-6);
        // Holds a reference to tick, so each sample taken moves the history on by one. The
        // callback must not run after this block has ended.
        meters.grStrip.getSample = [&tick] { return historySample (tick++); };
        // One call for each slot of the history, so the strip is filled across its whole width
        // before markers are placed.
        for (auto i = 0; i < GRStrip::historySize; ++i)
            meters.grStrip.timerCallback();
        // Two markers clicked at one spot stack their labels.
        meters.grStrip.mouseDown (click (meters.grStrip, {300.0f, 140.0f}));
        meters.grStrip.mouseDown (click (meters.grStrip, {302.0f, 140.0f}));
        meters.grStrip.timerCallback();

        Readings readings;
        readings.tpMaxClear = false;
        readings.matchButton = true;
        // Synchronous notification reaches the listeners before the call returns; an asynchronous
        // one would wait for the message loop and miss the picture.
        meters.loudnessPanel.trimSlider.setValue (-1.5, juce::sendNotificationSync);
        // The readings are captured by value, so the callback keeps its own copy and does not
        // depend on the local variable.
        meters.loudnessPanel.onUpdate = [readings] (LoudnessPanel& p) { feed (p, readings); };
        meters.loudnessPanel.timerCallback();

        juce::Graphics g (image);
        gallery::paintAt (g, meters);
        parent.removeAllChildren();
    }
    parent.setLookAndFeel (nullptr);
    return image;
}

struct PanelCase
{
    const char* caption;
    Readings readings;
    // Runs after the readings are in and before painting, for clicks and hovers. It may be empty.
    std::function<void (LoudnessPanel&)> after;
};

juce::Image panelPage (PhosphorTheme& theme, const std::vector<PanelCase>& cases)
{
    const FrozenClock clock;
    PhosphorLookAndFeel look (theme);
    juce::Component parent;
    parent.setLookAndFeel (&look);
    constexpr int width = 200, height = 470, gap = 16;
    // Each panel takes its width and one gap, with one more gap at the end: four cases give 4 x
    // 216 + 16 = 880 pixels, seven give 1528.
    const auto total = (int)cases.size() * (width + gap) + gap;
    parent.setSize (total, height);

    juce::Image image (juce::Image::ARGB, total, height + 20, true);
    juce::Graphics g (image);
    g.fillAll (theme.backgroundColour());

    auto x = gap;
    for (const auto& c : cases)
    {
        LoudnessPanel panel (theme);
        // Updates come solely from the explicit timerCallback below, so the readings are fed once,
        // at a known point.
        panel.stopTimer();
        parent.addAndMakeVisible (panel);
        panel.setBounds (x, 20, width, height - 20);
        const auto readings = c.readings;
        panel.onUpdate = [readings] (LoudnessPanel& p) { feed (p, readings); };
        panel.timerCallback();
        // By now the panel has its size and readings, so row positions and the button box asked
        // for in here match what gets painted.
        if (c.after)
            c.after (panel);

        gallery::caption (g, theme, c.caption, {x, 2, width, 16});
        gallery::paintAt (g, panel);
        // Taken out before the panel is destroyed at the end of this pass, so the parent holds one
        // panel at a time.
        parent.removeChildComponent (&panel);
        x += width + gap;
    }
    parent.setLookAndFeel (nullptr);
    return image;
}

juce::Image panelLayouts (PhosphorTheme& theme)
{
    Readings stereo;
    Readings mono;
    mono.format = "MONO";
    mono.stereo = false;
    Readings fiveOne;
    fiveOne.format = "5.1";
    fiveOne.stereo = false;
    fiveOne.lfe = true;
    fiveOne.referenceAvailable = true;
    fiveOne.lfePeak = -2.4f;
    // Copied after the LFE and reference fields are set, so it differs from the first 5.1 case
    // just in the reference format and the LFE peak.
    Readings fiveOneRef = fiveOne;
    fiveOneRef.reference51 = true;
    fiveOneRef.lfePeak = -8.0f;
    return panelPage (theme,
                      {{"stereo", stereo, nullptr},
                       {"mono", mono, nullptr},
                       {"5.1, LIVE reference", fiveOne, nullptr},
                       {"5.1, 5.1 reference", fiveOneRef, nullptr}});
}

juce::Image panelStates (PhosphorTheme& theme)
{
    Readings group;
    group.groupShown = true;
    Readings dimmed = group;
    dimmed.groupDimmed = true;
    Readings weak;
    weak.correlation = 0.04f;
    Readings phase;
    // Negative correlation together with a true peak maximum and a trim peak above 0, so several
    // warnings appear in one panel.
    phase.correlation = -0.45f;
    phase.tpMaxClear = false;
    phase.tpMax = 0.7f;
    phase.trimPeak = 0.4f;
    Readings match;
    match.matchButton = true;
    Readings drift;
    drift.matchHeld = true;
    drift.match = 0.4f;
    Readings idle;
    idle.lufsI = idle.lufsS = idle.lufsM = idle.peakOut = idle.tpMax = idle.trimPeak = -140.0f;
    idle.lra = idle.grSlow = idle.grFast = idle.grMax = 0.0f;
    idle.correlation = 1.0f;
    // NaN stands for no match value at all, which a plain 0 could not express, since 0 is a valid
    // difference.
    idle.match = std::numeric_limits<float>::quiet_NaN();

    // Reuses the click event for a move; the handler that is called decides what it means. The box
    // is looked up when the lambda runs, after the readings have made the button visible.
    const auto hoverButton = [] (LoudnessPanel& p) { p.mouseMove (click (p, p.matchButtonBox().getCentre())); };
    const auto pressReset = [] (LoudnessPanel& p) {
        // Adding 11 to the top of a row puts the pointer inside the row, not on its edge.
        p.mouseDown (click (p, {170.0f, p.rowTop (LoudnessPanel::resetRow) + 11.0f}));
    };
    const auto clickRows = [] (LoudnessPanel& p)
    {
        // A do-nothing handler is set before the clicks, so the resets have somewhere to go.
        p.onReset = [] (LoudnessPanel::ResetTarget) {};
        for (auto row : {LoudnessPanel::grMaxRow, LoudnessPanel::lufsIRow})
            p.mouseDown (click (p, {120.0f, p.rowTop (row) + 11.0f}));
    };
    return panelPage (theme,
                      {{"group shown", group, nullptr},
                       {"group dimmed", dimmed, nullptr},
                       {"weak correlation", weak, nullptr},
                       {"out of phase, over pending", phase, nullptr},
                       {"MATCH with hovered TRIM", match, hoverButton},
                       {"DRIFT held", drift, clickRows},
                       {"idle, reset pressed", idle, pressReset}});
}

juce::Image trimKnobs (PhosphorTheme& theme)
{
    constexpr double values[] = {-12.0, -6.0, -1.5, 0.0, 2.5, 6.0};
    constexpr int cell = 120;
    juce::Image image (juce::Image::ARGB, cell * 6, cell + 60, true);
    juce::Graphics g (image);
    g.fillAll (theme.backgroundColour());

    TrimKnobLookAndFeel look (theme);
    juce::Slider slider;
    slider.setRange (-12.0, 6.0, 0.1);
    for (size_t i = 0; i < std::size (values); ++i)
    {
        const auto x = (int)i * cell;
        slider.setValue (values[i], juce::dontSendNotification);
        // Maps the slider's range of -12 to 6 onto 0 to 1: -12 gives 0, 0 gives 12 / 18 = 0.667
        // and 6 gives 1. It has to change along with setRange above.
        const auto position = (float)((values[i] + 12.0) / 18.0);
        // Called directly with the slider set to the same value as the position, so both describe
        // one setting. The second call draws the knob again at 40 pixels, centred in the 120 pixel
        // cell.
        look.drawRotarySlider (g, x + 4, 4, 112, 112, position, 0.0f, 0.0f, slider);
        look.drawRotarySlider (g, x + 40, cell + 2, 40, 40, position, 0.0f, 0.0f, slider);
        gallery::caption (g, theme, juce::String (values[i], 1) + " dB", {x + 8, cell + 44, 100, 14});
    }
    return image;
}

// Both panel pages share panelPage and differ in their list of cases.
const gallery::Registration regionPage{"meters-region", region};
const gallery::Registration layoutsPage{"meters-panel-layouts", panelLayouts};
const gallery::Registration statesPage{"meters-panel-states", panelStates};
const gallery::Registration trimPage{"meters-trim-knob", trimKnobs};
} // namespace
