/*
 * Drives the editor's timer callbacks by hand and checks what a tick carries between processor and
 * editor. A typical test changes the processor, calls timerCallback with an id and reads the
 * result from the lights, the bank bar, the help strip or a listener. Timer 2 serves the engine
 * lights and the match switch-off, timer 3 the host notification, restored names, modified mark,
 * help text and late widths, and timer 4 the window width. Direct calls keep the result
 * independent of real waiting; only the last test runs the message loop. Tests of deadlines
 * install ManualClock before they open an editor.
 */
#include "EditorTestSupport.h"

#include "editor/EditorClock.h"
#include "processor/Identifiers.h"
#include "processor/ProcessFlags.h"
#include "support/ProcessorFixtures.h"

#include <cmath>
#include <limits>

using editortest::EditorFixture;
using testsupport::setPlain;

namespace
{
constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

/** The editor clock as a test holds it. */
struct ManualClock
{
    // The clock source is a plain static function with no object to look into, so its value is
    // static too. Two instances alive together would share it, and the first one destroyed would
    // remove the source for both.
    static inline std::uint32_t value = 0;
    static std::uint32_t read() noexcept { return value; }
    explicit ManualClock (std::uint32_t start)
    {
        value = start;
        editorclock::setSource (read);
    }
    ~ManualClock() { editorclock::setSource (nullptr); }
    // Unsigned addition wraps at 2^32, which the wrap tests below rely on.
    void advance (std::uint32_t ms) { value += ms; }
};

// Sorts change reports by their flags: a report with nothing but the non-parameter flag counts as
// nonParameter, and one with further flags lands in other. A test can so demand that a
// notification carried nothing else.
struct ChangeCounter : juce::AudioProcessorListener
{
    int nonParameter = 0, other = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        if (d.nonParameterStateChanged && ! d.parameterInfoChanged && ! d.programChanged && ! d.latencyChanged)
            ++nonParameter;
        else
            ++other;
    }
};

/** What a host sees of one parameter. */
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    // The log registers itself here and leaves in its destructor, so the parameter has to outlive
    // it. The tests declare the log after the fixture, which gives that order.
    explicit ParameterLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterLog() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float v) override { events.add ("v" + juce::String (v, 3)); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
    juce::AudioProcessorParameter& parameter;
    // Values and gestures share one list so that their order can be checked too, as in begin,
    // v1.000, v0.000, end.
    juce::StringArray events;
};

bool plainOn (PluginProcessor& p, const juce::String& id)
{
    // The stored value is normalised, so it is converted to the parameter's own range before the
    // comparison with 0.5.
    auto& parameter = testsupport::parameter (p, id);
    return parameter.convertFrom0to1 (parameter.getValue()) > 0.5f;
}
} // namespace

TEST (EditorTimers, RunAtTheirPeriodsFromConstruction)
{
    EditorFixture f;
    auto& e = f.open();
    // Pairs of timer id and period in milliseconds.
    for (const auto& [id, period] : std::vector<std::pair<int, int>>{{0, 100}, {2, 50}, {3, 100}, {4, 500}, {5, 16}})
    {
        SCOPED_TRACE (id);
        EXPECT_TRUE (e.isTimerRunning (id));
        EXPECT_EQ (e.getTimerInterval (id), period);
    }
}

TEST (EditorTimers, EngineLightsFollowBypassAndTheEngineSwitches)
{
    EditorFixture f;
    auto& e = f.open();
    struct Case
    {
        float bypass, k47, k48;
        bool borea, quor;
    };
    // An engine is lit when it is switched in and bypass is off. With 0, 0, 1 only the second
    // light is on; with 1, 1, 1 bypass darkens both although both engines are in.
    for (const auto& c : std::vector<Case>{{0, 1, 1, true, true},
                                           {1, 1, 1, false, false},
                                           {0, 0, 1, false, true},
                                           {0, 1, 0, true, false},
                                           {1, 0, 0, false, false},
                                           {0, 0, 0, false, false}})
    {
        SCOPED_TRACE (juce::String (c.bypass) + " " + juce::String (c.k47) + " " + juce::String (c.k48));
        setPlain (*f.processor, ids::bypass, c.bypass);
        setPlain (*f.processor, ids::k47In, c.k47);
        setPlain (*f.processor, ids::k48In, c.k48);
        e.timerCallback (2);
        EXPECT_EQ (e.isBoreaLit(), c.borea);
        EXPECT_EQ (e.isQuorLit(), c.quor);
    }
}

TEST (EditorTimers, SecondEngineMatchWithoutLoudnessIsSwitchedOffOnceOnTheNextTick)
{
    EditorFixture f;
    auto& e = f.open();
    auto& match = testsupport::parameter (*f.processor, ids::quorMatch);

    // No audio: the press finds no loudness difference and the processor flags it.
    setPlain (*f.processor, ids::quorMatch, 1.0f);
    ASSERT_TRUE (f.processor->getReadoutMeter().isMatchUnavailable());
    // The switch is still on at this point: the processor only raises the flag, and the next tick
    // of timer 2 turns the parameter off.
    ASSERT_TRUE (plainOn (*f.processor, ids::quorMatch));

    // Attached after the press, so the log holds only what the ticks do.
    ParameterLog log (match);
    e.timerCallback (2);
    EXPECT_FALSE (plainOn (*f.processor, ids::quorMatch));
    EXPECT_FALSE (f.processor->getReadoutMeter().isMatchUnavailable());
    EXPECT_EQ (log.events, juce::StringArray ({"v0.000"})); // one change, no gesture
    // The first tick cleared the flag, so this one must not touch the parameter again.
    e.timerCallback (2);
    EXPECT_EQ (log.events.size(), 1);
}

TEST (EditorTimers, HostNotifyGivesOneDisplayUpdateAndTheInfoDumpGestureOnlyUnderAudioUnit)
{
    using W = juce::AudioProcessor::WrapperType;
    for (const auto wrapper :
         {W::wrapperType_VST3, W::wrapperType_AudioUnit, W::wrapperType_AudioUnitv3, W::wrapperType_Undefined})
    {
        SCOPED_TRACE ((int) wrapper);
        EditorFixture f (wrapper);
        auto& e = f.open();
        e.timerCallback (3); // anything the opening asked for
        ChangeCounter counter;
        f.processor->addListener (&counter);
        ParameterLog dump (testsupport::parameter (*f.processor, ids::infoDump));

        f.processor->requestHostNotify();
        e.timerCallback (3);
        // The first tick uses up the request; a second one shows that the count stays at 1.
        e.timerCallback (3);
        // The counter is destroyed before the fixture, so it has to leave the processor's listener
        // list first.
        f.processor->removeListener (&counter);

        EXPECT_EQ (counter.nonParameter, 1);
        EXPECT_EQ (counter.other, 0);
        const bool au = wrapper == W::wrapperType_AudioUnit || wrapper == W::wrapperType_AudioUnitv3;
        // Under the two Audio Unit wrappers the parameter is pulsed to 1 and back to 0 inside a
        // single gesture. The other wrappers must leave it alone.
        EXPECT_EQ (dump.events, au ? juce::StringArray ({"begin", "v1.000", "v0.000", "end"}) : juce::StringArray());
    }
}

TEST (EditorTimers, ARestoredStateBringsItsPresetNameOrInit)
{
    for (const juce::String name : {"X", ""})
    {
        SCOPED_TRACE (name);
        // This processor only produces the state block that the second one loads.
        EditorFixture source;
        source.processor->setCurrentPreset (juce::File(), name);
        juce::MemoryBlock state;
        source.processor->getStateInformation (state);

        EditorFixture f;
        // A different name beforehand means that the bar has to change for the test to pass.
        f.processor->setCurrentPreset (juce::File(), "Before");
        auto& e = f.open();
        e.timerCallback (3);

        auto& savePanel = e.getBankBrowser()->getSavePanel();
        savePanel.setVisible (true); // a save in progress when the state is replaced
        f.processor->setStateInformation (state.getData(), (int) state.getSize());
        e.timerCallback (3);
        EXPECT_EQ (e.getBankBar()->getShownName(), name.isEmpty() ? juce::String ("INIT") : name);
        EXPECT_FALSE (savePanel.isVisible());
    }
}

TEST (EditorTimers, ModifiedMarkFollowsTheReferenceButNotBypassOrTheMatchSwitches)
{
    EditorFixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    // Kept so that a later step can return to exactly the starting value.
    const float gain = p.getMirrors().gain.load();
    e.timerCallback (3);
    ASSERT_FALSE (e.getBankBar()->modified);

    struct Step
    {
        juce::String id;
        float value;
        bool modified;
    };
    // The steps build on each other within one editor. Bypass and the two match switches are not
    // set back, so the mark going off when the gain returns to its start shows that those three
    // stay out of the comparison.
    for (const auto& s : std::vector<Step>{{ids::bypass, 1.0f, false},
                                           {ids::match, 1.0f, false},
                                           {ids::quorMatch, 1.0f, false},
                                           {ids::gain, gain + 3.0f, true},
                                           {ids::gain, gain, false},
                                           {ids::quorTrim, 4.0f, true},
                                           {ids::quorTrim, 0.0f, false}})
    {
        SCOPED_TRACE (s.id + " " + juce::String (s.value));
        setPlain (p, s.id, s.value);
        e.timerCallback (3);
        EXPECT_EQ (e.getBankBar()->modified, s.modified);
    }
}

TEST (EditorTimers, ANotANumberInTheReferenceCountsAsModified)
{
    EditorFixture f;
    auto baseline = f.processor->snapshotParameters();
    // NaN compares unequal to everything, and a difference from it is NaN again. A check for
    // "difference above a tolerance" would therefore call the state unmodified, while this test
    // wants the mark on.
    baseline[ids::composure] = noValue;
    f.processor->setPresetBaselineIfCurrent (baseline, f.processor->getStateLoadCount());
    auto& e = f.open();
    e.timerCallback (3);
    EXPECT_TRUE (e.getBankBar()->modified);
}

TEST (EditorTimers, PinnedHelpHoldsAcrossTheClockWrapAndEndsOnTime)
{
    ManualClock clock (0xFFFFFFFFu - 1000u); // one second before the counter wraps
    EditorFixture f;
    auto& e = f.open();
    auto& strip = e.getTooltipStrip();

    // The clock reads 4294966295, so a deadline 4000 ms later wraps round to 2999. A plain "now >=
    // deadline" would already be true here and end the pin at once.
    e.pinHelp ("held", 4000);
    ASSERT_EQ (strip.getShownText(), "held");
    // The counter reads 4294966795, then 499, then 2499. The last step of 500 below brings it to
    // 2999.
    for (std::uint32_t step : {500u, 1000u, 2000u}) // 500 ms, wrapped, 3.5 s in
    {
        clock.advance (step);
        e.timerCallback (3);
        EXPECT_TRUE (e.isHelpPinned());
        EXPECT_EQ (strip.getShownText(), "held");
        EXPECT_FALSE (strip.isFadingOut());
    }
    clock.advance (500); // exactly at the deadline
    e.timerCallback (3);
    EXPECT_FALSE (e.isHelpPinned());
    EXPECT_EQ (e.getHelpPinnedUntil(), 0u);
    // The released text may still be fading or already be gone; either will do.
    EXPECT_TRUE (strip.isFadingOut() || strip.getShownText().isEmpty());
}

TEST (EditorTimers, HelpLineOffClearsAnUnpinnedTextAtOnce)
{
    // The flag belongs to the whole process, so its old value is put back at the end for the tests
    // that follow.
    const int saved = processflags::helpLine.load();
    for (const int flag : {0, 1})
    {
        SCOPED_TRACE (flag);
        processflags::helpLine = flag;
        EditorFixture f;
        auto& e = f.open();
        e.timerCallback (3);
        // Set straight on the strip without a pin, so only the flag decides whether it survives
        // the next tick.
        e.getTooltipStrip().setText ("left over");
        e.timerCallback (3);
        EXPECT_EQ (e.getTooltipStrip().getShownText(), flag == 0 ? juce::String() : juce::String ("left over"));

        // A pin holds whatever the flag says.
        e.pinHelp ("pinned", 4000);
        e.timerCallback (3);
        // With the flag at 1 the older text is still showing, so the pinned one may be waiting for
        // it to fade. It counts in either place.
        EXPECT_TRUE (e.getTooltipStrip().getShownText() == "pinned" || e.getTooltipStrip().getPendingText() == "pinned");
    }
    processflags::helpLine = saved;
}

TEST (EditorTimers, ALateStateWidthAcrossTheClockWrapResizesOnlyWithinTwoSeconds)
{
    // The clock starts 200 ms before the wrap and reads 1299 or 2299 afterwards, less than at the
    // opening. Only a wrapping unsigned subtraction gives the true 1500 or 2500 ms to hold against
    // the two-second limit.
    for (const auto& [late, resized] : std::vector<std::pair<std::uint32_t, bool>>{{1500u, true}, {2500u, false}})
    {
        SCOPED_TRACE ((int) late);
        ManualClock clock (0xFFFFFFFFu - 200u);
        // A second editor is resized to put a width of 1000 into the saved state, then closed
        // before the one under test opens.
        EditorFixture source;
        auto& se = source.open();
        se.setSize (1000, 446);
        juce::MemoryBlock state;
        source.processor->getStateInformation (state);
        source.editor.reset();

        EditorFixture f;
        auto& e = f.open();
        ASSERT_EQ (e.getWidth(), 1442);
        clock.advance (late); // past the wrap either way
        f.processor->setStateInformation (state.getData(), (int) state.getSize());
        e.timerCallback (3);
        EXPECT_EQ (e.getWidth(), resized ? 1000 : 1442);
    }
}

TEST (EditorTimers, AWidthThatHoldsForTwoTicksAsksForOneHostNotification)
{
    EditorFixture f;
    auto& e = f.open();
    e.timerCallback (4);
    // Discards a request left over from the opening, so the list below records only those caused
    // by the resize.
    f.processor->takeHostNotify();

    e.setSize (1000, 446);
    std::vector<bool> asked;
    for (int i = 0; i < 4; ++i)
    {
        e.timerCallback (4);
        asked.push_back (f.processor->takeHostNotify());
    }
    // The first tick sees a new width, the second finds it unchanged and asks, and the later ones
    // have nothing new to report.
    EXPECT_EQ (asked, (std::vector<bool>{false, true, false, false}));
}

TEST (EditorTimers, TheRealMessageLoopRunsTheTimersAndTheHelpLineFade)
{
    EditorFixture f;
    auto& p = *f.processor;
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::stereo());
    buses.outputBuses.add (juce::AudioChannelSet::stereo());
    p.setBusesLayout (buses);
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    auto& e = f.open();
    juce::Random random (5);
    juce::AudioBuffer<float> noise (2, 512);
    juce::MidiBuffer midi;
    // Forty blocks of 512 samples are about 427 ms of noise at 48 kHz, with peaks up to 0.8, which
    // gives the meters something to show.
    for (int block = 0; block < 40; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                noise.setSample (ch, i, 0.8f * (random.nextFloat() * 2.0f - 1.0f));
        p.processBlock (noise, midi); // the test clock stands still: the audio counts as running
    }
    ChangeCounter counter;
    p.addListener (&counter);
    p.requestHostNotify();
    setPlain (p, ids::k47In, 0.0f);
    e.pinHelp ("first", 4000);
    e.pinHelp ("second", 4000); // fades the first out

    // 400 ms cover several periods of timers 2, 3 and 5 (50, 100 and 16 ms) but not one of timer 4
    // (500 ms). The 4000 ms pin outlasts the wait.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    p.removeListener (&counter);

    EXPECT_FALSE (e.isBoreaLit()); // timer 2
    EXPECT_TRUE (e.isQuorLit());
    EXPECT_EQ (counter.nonParameter, 1);                 // timer 3
    EXPECT_GT (e.getDriveDial().getPeakLevel(), -60.0f); // timer 5
    EXPECT_FLOAT_EQ (e.getReadoutPanel().getValues().pkIn, p.getReadouts().inputPeak);
    EXPECT_EQ (e.getTooltipStrip().getShownText(), "second"); // the fade ran
}
