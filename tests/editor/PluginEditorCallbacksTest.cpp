/*
 * Drives the plugin editor through the callbacks its controls would fire and checks what reaches
 * the processor, the saved preferences, the plugin state and the help line. Most tests open an
 * editor on a fixture that also owns the processor, call a callback directly, then read the result
 * from the far side, often through a freshly opened preferences object or a restored state. No
 * message loop is relied on: where a result waits for the editor's timer, the test calls the timer
 * itself. Tests that need meter readings prepare the processor and render noise first.
 */
#include "EditorTestSupport.h"

#include "processor/Identifiers.h"
#include "store/BankRoot.h"
#include "store/EditorPreferences.h"
#include "support/ProcessorHarness.h"

#include <cmath>
#include <functional>
#include <limits>

using editortest::EditorFixture;
using testsupport::setPlain;

namespace
{
// Given as a loudness difference below, where it must leave the trim alone.
constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

// Makes the processor ready to render stereo. The layout and the rate come before prepareToPlay,
// so that whatever is sized there sees the final channel count, rate and block size.
void prepare (PluginProcessor& p, double rate = 48000.0, int block = 512)
{
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::stereo());
    buses.outputBuses.add (juce::AudioChannelSet::stereo());
    p.setBusesLayout (buses);
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}

/** Loud noise through the processor, so that every meter holds a value. */
void playLoud (PluginProcessor& p, double seconds, double amplitude = 0.9)
{
    // The length assumes the 48 kHz default of the helper above, and the block of 512 is the
    // largest size announced there. 3.5 seconds are 168000 samples per channel.
    auto noise = testsupport::makeNoise<float> (2, (int) (seconds * 48000.0), amplitude, 7);
    testsupport::renderInBlocks (p, noise, 512);
}

// Reads a parameter in its own units, since getValue gives the normalised 0 to 1 value.
float plain (PluginProcessor& p, const juce::String& id)
{
    auto& parameter = testsupport::parameter (p, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}

// Counts value changes and gesture starts and ends separately, so that an unbalanced gesture
// shows. It listens for as long as it lives, so the parameter must outlive it; the tests declare
// it after the fixture, which destroys it first.
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    explicit ParameterLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterLog() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    juce::AudioProcessorParameter& parameter;
    int changes = 0, begins = 0, ends = 0;
};

// The strip can show a text at once or hold it as pending. Either counts, which keeps the tests
// independent of its timing.
bool helpLineHas (PluginEditor& e, const juce::String& text)
{
    auto& strip = e.getTooltipStrip();
    return strip.getShownText() == text || strip.getPendingText() == text;
}
} // namespace

//==============================================================================
TEST (EditorCallbacks, ThemeGreenIsSavedAndReachesTheLookAndFeelAndThePalette)
{
    EditorFixture f;
    auto& e = f.open();
    e.selectTheme (PhosphorThemeType::green);

    // A second preferences object has to read the value from storage, so this proves that it was
    // saved and not only set in the open editor.
    k4748p::EditorPreferences reread;
    reread.open();
    EXPECT_TRUE (reread.isGreenTheme());

    PhosphorTheme green;
    green.setType (PhosphorThemeType::green);
    // Built from a separate green theme, so the editor's colours are compared with what the theme
    // yields and not with numbers copied here.
    PhosphorLookAndFeel reference (green);
    for (const int id :
         {(int) juce::Slider::thumbColourId, (int) juce::Label::textColourId, (int) juce::TextButton::textColourOnId})
        EXPECT_EQ (e.getLookAndFeel().findColour (id), reference.findColour (id)) << id;
    EXPECT_EQ (UiPalette::current(), UiPalette::fromTheme (green));

    // Switching back shows that the saved flag is also cleared, not only ever set.
    e.selectTheme (PhosphorThemeType::amber);
    k4748p::EditorPreferences again;
    again.open();
    EXPECT_FALSE (again.isGreenTheme());
}

TEST (EditorCallbacks, BrightnessIsClampedAndSaved)
{
    // The range is -1 to 1, and the live theme and the saved value must both hold the clamped
    // number.
    for (const auto& [given, expected] : std::vector<std::pair<float, float>>{{0.4f, 0.4f}, {5.0f, 1.0f}, {-2.0f, -1.0f}})
    {
        SCOPED_TRACE (given);
        EditorFixture f;
        auto& e = f.open();
        e.setBoreaIntensity (given);
        EXPECT_FLOAT_EQ (e.getBoreaTheme().getIntensityOffset(), expected);
        k4748p::EditorPreferences reread;
        reread.open();
        EXPECT_FLOAT_EQ (reread.getIntensityOffset(), expected);
    }
}

TEST (EditorCallbacks, SecondEngineIntensityTravelsWithTheStateNotThePreferences)
{
    // The offset is 0.2475 x slider / 100, so 55 gives 0.136125 and the full slider gives 0.2475.
    for (const auto& [slider, offset] : std::vector<std::pair<float, float>>{{55.0f, 0.136125f}, {100.0f, 0.2475f}, {0.0f, 0.0f}})
    {
        SCOPED_TRACE (slider);
        EditorFixture f;
        auto& e = f.open();
        // Empties the flag that opening the editor may have raised, so that the one taken below
        // comes from the slider.
        f.processor->takeHostNotify();
        e.getQuorTopStrip().onIntensityChanged (slider);
        EXPECT_NEAR (e.getQuorTheme().getIntensityOffset(), offset, 1.0e-6f);
        // The state holds the slider's own value, not the theme offset derived from it.
        EXPECT_DOUBLE_EQ (f.processor->getExtraValue (ids::intensityKey).getDoubleValue(), (double) slider);
        EXPECT_TRUE (f.processor->takeHostNotify());

        // A second processor restored from this state opens at the same INTENSITY.
        juce::MemoryBlock state;
        f.processor->getStateInformation (state);
        EditorFixture g;
        // The state goes in before the editor is opened, so the slider has to pick the value up
        // while the editor is being built.
        g.processor->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_DOUBLE_EQ (g.open().getQuorTopStrip().intensitySlider.getValue(), (double) slider);
    }
    // No preference carries it.
    EditorFixture f;
    f.open().getQuorTopStrip().onIntensityChanged (80.0f);
    // Closes the editor first, so that anything it writes on closing is on disk when the files are
    // searched.
    f.editor.reset();
    bool found = false;
    for (const auto& file : f.home.root.findChildFiles (juce::File::findFiles, true))
        found = found || file.loadFileAsString().contains (ids::intensityKey);
    EXPECT_FALSE (found);
}

TEST (EditorCallbacks, SkyTauIsClampedInThePreferencesAndReachesTheEngine)
{
    // The limits are 0.3 and 3.0; a value between them passes unchanged.
    for (const auto& [given, expected] : std::vector<std::pair<float, float>>{{5.0f, 3.0f}, {0.1f, 0.3f}, {2.0f, 2.0f}})
    {
        SCOPED_TRACE (given);
        EditorFixture f;
        prepare (*f.processor);
        auto& e = f.open();
        e.getBoreaUtilityRow().onSkyTauChanged (given);

        k4748p::EditorPreferences reread;
        reread.open();
        EXPECT_FLOAT_EQ (reread.getSkyTau(), expected);

        // The follower takes it at its next step, then adapts it from there: two steps of audio.
        playLoud (*f.processor, 0.002, 0.1);
        // The follower has already begun to adapt, so the check allows 5 percent: 3.0 may have
        // moved by 0.15.
        EXPECT_NEAR (f.processor->getEngine().getLoudnessFollower().tauSeconds(), expected, 0.05 * expected);
    }
}

TEST (EditorCallbacks, LinkedDragMovesTrimByTheDriveChangeAsOneGesture)
{
    // Trim starts at 1 and is held between 0 and 30: 1 + 2.5 = 3.5, 1 + 40 stops at 30, and 1 - 5
    // stops at 0.
    for (const auto& [delta, expected] : std::vector<std::pair<float, float>>{{2.5f, 3.5f}, {40.0f, 30.0f}, {-5.0f, 0.0f}})
    {
        SCOPED_TRACE (delta);
        EditorFixture f;
        setPlain (*f.processor, ids::quorTrim, 1.0f);
        auto& e = f.open();
        auto& bank = f.processor->getEngine().getSmootherBank();
        ParameterLog log (testsupport::parameter (*f.processor, ids::quorTrim));
        auto& dial = e.getDriveDial();

        dial.onLinkedDragStart();
        EXPECT_TRUE (bank.isPairArmed());
        // Each call carries the whole change since the drag began, not a step. For 2.5 the calls
        // give 1.25 and then 2.5, ending at 3.5; adding them up would end at 4.75.
        dial.onLinkedDrag (delta * 0.5f);
        dial.onLinkedDrag (delta);
        EXPECT_TRUE (bank.isPairArmed());
        dial.onLinkedDragEnd();

        EXPECT_FLOAT_EQ (plain (*f.processor, ids::quorTrim), expected);
        // Two moves still make one gesture, so the host sees a single edit.
        EXPECT_EQ (log.begins, 1);
        EXPECT_EQ (log.ends, 1);
        EXPECT_FALSE (bank.isPairArmed());
        EXPECT_FALSE (e.getReadoutPanel().trimKnob.dragging);
    }
}

TEST (EditorCallbacks, AWindowClosedMidDragEndsTheGestureAndThePair)
{
    EditorFixture f;
    auto& e = f.open();
    ParameterLog log (testsupport::parameter (*f.processor, ids::quorTrim));
    e.getDriveDial().onLinkedDragStart();
    e.getDriveDial().onLinkedDrag (3.0f);
    ASSERT_TRUE (f.processor->getEngine().getSmootherBank().isPairArmed());
    // The end callback is never called here, so closing the editor has to finish the drag. JUCE
    // expects each gesture begin to be matched by an end, and the smoother pair must not stay
    // armed without a drag.
    f.editor.reset();
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
    EXPECT_FALSE (f.processor->getEngine().getSmootherBank().isPairArmed());
}

//==============================================================================
TEST (EditorCallbacks, EachResetTargetResetsExactlyItsMeter)
{
    using T = LoudnessPanel::ResetTarget;
    using Read = std::function<float (const k4748dsp::LoudnessMeter&)>;
    // The order matters: the targets below refer to these readers by index.
    const std::vector<std::pair<juce::String, Read>> meters = {
        {"tp max", [] (auto& m) { return m.getTrimmedOversampledPeakDb(); }},
        {"peak out", [] (auto& m) { return m.getOutputPeakDb(); }},
        {"trim peak", [] (auto& m) { return m.getPeakAfterTrimDb(); }},
        {"gr max", [] (auto& m) { return m.getGainReductionMax(); }},
        {"lufs-i", [] (auto& m) { return m.getIntegrated(); }},
        {"true peak", [] (auto& m) { return m.getTruePeakDb(); }},
        {"input L", [] (auto& m) { return m.getInputPeakDbL(); }},
    };
    // The meter each target clears, by index above, and the value it shows after.
    const std::vector<std::tuple<T, int, float>> targets = {{T::TruePeakMax, 0, -140.0f},
                                                            {T::PeakOut, 1, -140.0f},
                                                            {T::TrimPeak, 2, -140.0f},
                                                            {T::GainReductionMax, 3, 0.0f},
                                                            {T::IntegratedLoudness, 4, -140.0f},
                                                            {T::OutputTruePeakMax, 5, -140.0f},
                                                            {T::All, -1, 0.0f}};
    for (const auto& [target, index, after] : targets)
    {
        SCOPED_TRACE ((int) target);
        EditorFixture f;
        prepare (*f.processor);
        setPlain (*f.processor, ids::gain, 12.0f); // drives the stabiliser into reduction
        setPlain (*f.processor, ids::trim, 6.0f);  // and the trimmed peak over full scale
        auto& e = f.open();
        playLoud (*f.processor, 3.5);
        auto& bank = f.processor->getMeterBank();
        // No audio is rendered between this snapshot and the second reading, so a meter that was
        // not the target must read exactly the same.
        std::vector<float> before;
        for (const auto& m : meters)
            before.push_back (m.second (bank));
        if (target == T::TruePeakMax)
        {
            // The over flag belongs to the trimmed peak and is cleared together with it, so it has
            // to be set beforehand for the later check to mean anything.
            ASSERT_TRUE (bank.isOver());
        }

        e.getMeteringRegion().loudnessPanel.onReset (target);
        for (size_t i = 0; i < meters.size(); ++i)
        {
            SCOPED_TRACE (meters[i].first);
            const float now = meters[i].second (bank);
            // The index -1 matches no meter, so for "All" the seven readings must stay as they
            // were.
            if ((int) i == index)
            {
                if (meters[i].first != "true peak") // the fold-down's, measured only with the 5.1 reference
                {
                    EXPECT_NE (before[i], after); // it held a value to reset
                }
                EXPECT_FLOAT_EQ (now, after);
            }
            else
            {
                EXPECT_FLOAT_EQ (now, before[i]);
            }
        }
        if (target == T::TruePeakMax)
        {
            EXPECT_FALSE (bank.isOver());
        }
        // "All" is only a request the audio thread takes.
        EXPECT_EQ (f.processor->getPublished().meterResetRequested.load(), target == T::All);
    }
}

TEST (EditorCallbacks, ApplyingTheMatchToTrimIsOneChangeWithoutAGesture)
{
    struct Case
    {
        float trim, difference, expected;
    };
    // The difference is added, limited and rounded to the step: -11 - 2 = -13 stops at -12, and 2
    // - 0.04 = 1.96 goes back to 2.0. At -0.05 the sum lies half way between two steps and the
    // trim stays. A difference that is not finite, or the positive 1.0, changes nothing.
    for (const auto& c : std::vector<Case>{{5.0f, -1.5f, 3.5f},
                                           {-11.0f, -2.0f, -12.0f},
                                           {0.0f, -0.06f, -0.1f}, // the parameter's 0.1 dB step
                                           {2.0f, -0.04f, 2.0f},
                                           {2.0f, -0.05f, 2.0f},
                                           {2.0f, noValue, 2.0f},
                                           {2.0f, std::numeric_limits<float>::infinity(), 2.0f},
                                           {2.0f, 1.0f, 2.0f}})
    {
        SCOPED_TRACE (juce::String (c.trim) + " " + juce::String (c.difference));
        EditorFixture f;
        setPlain (*f.processor, ids::trim, c.trim);
        auto& e = f.open();
        // Attached after the trim is set and the editor is open, so that only the call below is
        // counted.
        ParameterLog log (testsupport::parameter (*f.processor, ids::trim));
        e.applyDifferenceToTrim (c.difference);
        EXPECT_NEAR (plain (*f.processor, ids::trim), c.expected, 1.0e-3f);
        // A result equal to the old trim must not reach the listener at all. The exact comparison
        // works because both numbers come from the same literals.
        EXPECT_EQ (log.changes, c.expected == c.trim ? 0 : 1);
        EXPECT_EQ (log.begins + log.ends, 0);
    }

    // Without loudness on both sides there is no match: the button's press changes nothing.
    EditorFixture f;
    setPlain (*f.processor, ids::trim, 2.0f);
    auto& e = f.open();
    // No audio has been played, so there is no loudness to compare.
    e.getMeteringRegion().loudnessPanel.onMatchToTrim();
    EXPECT_FLOAT_EQ (plain (*f.processor, ids::trim), 2.0f);
}

//==============================================================================
TEST (EditorCallbacks, ABMessagesNameTheSlotsAndSwitchingBackRestoresTheSettings)
{
    // An unreadable Default leaves both slots unstored at the start.
    editortest::SandboxHome home;
    // The sandbox is created first, so that this path points into it, and the file is written
    // before the processor is made, so that it starts up with the unreadable preset.
    const auto defaultFile = k4748p::getDefaultPresetFile();
    defaultFile.getParentDirectory().createDirectory();
    defaultFile.replaceWithText ("not a preset");
    auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& p = *processor;
    // Slot B has to be empty here: the first switch must start it from A and not recall something
    // stored.
    ASSERT_FALSE (p.abSlots.isFilled (1));
    PluginEditor e (p);
    const auto nameA = e.getBankBar()->getShownName();
    const float gainA = plain (p, ids::gain);

    e.getBoreaUtilityRow().onSlotSwitch (1);
    EXPECT_TRUE (helpLineHas (e, "A/B - B started from A; change something, then compare."));
    EXPECT_FLOAT_EQ (plain (p, ids::gain), gainA);
    EXPECT_EQ (p.abSlots.getCurrent(), 1);

    // This edit belongs to B. Going back must bring A's old gain, and the later switch to B must
    // bring the 4 dB again, so leaving a slot has to store its values.
    setPlain (p, ids::gain, gainA + 4.0f);
    // Uses the other engine's row this time: both rows work on the same pair of slots.
    e.getQuorUtilityRow().onSlotSwitch (0);
    EXPECT_TRUE (helpLineHas (e, "A/B - now on A: " + nameA + "."));
    EXPECT_FLOAT_EQ (plain (p, ids::gain), gainA);
    EXPECT_EQ (e.getBankBar()->getShownName(), nameA);
    // Runs the timer by hand so that the modified mark is worked out from the restored values.
    e.timerCallback (3);
    EXPECT_FALSE (e.getBankBar()->modified);

    e.getBoreaUtilityRow().onSlotSwitch (1);
    EXPECT_TRUE (helpLineHas (e, "A/B - now on B: " + nameA + "."));
    EXPECT_FLOAT_EQ (plain (p, ids::gain), gainA + 4.0f);

    // Copies from the current slot, B, over the other one.
    e.getBoreaUtilityRow().onCopy();
    EXPECT_TRUE (helpLineHas (e, "A/B - copied B over A; both slots now match."));
    EXPECT_TRUE (p.abSlots.slotsMatch());

    // A message holds the line against hover help.
    e.getTooltipStrip().clearNow();
    e.pinHelp ("A/B - copied B over A; both slots now match.", 4000);
    e.showHelp ("hover text");
    EXPECT_TRUE (helpLineHas (e, "A/B - copied B over A; both slots now match."));
}

TEST (EditorCallbacks, APresetLoadOrAGoBackTakesTheLiveValuesAsTheReference)
{
    EditorFixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    setPlain (p, ids::grip, 80.0f);
    e.timerCallback (3);
    ASSERT_TRUE (e.getBankBar()->modified);

    // This call brings a name and no values, so the live 80 becomes the reference. It has to
    // arrive in three places: the editor's reference, the current A/B slot and the processor's
    // baseline.
    e.onPresetLoaded ("Loaded");
    EXPECT_EQ (e.getBankBar()->getShownName(), "Loaded");
    EXPECT_FALSE (e.getBankBar()->modified);
    EXPECT_FLOAT_EQ (e.getReferenceValues().at (ids::grip), 80.0f);
    EXPECT_FLOAT_EQ (p.abSlots.valuesOf (p.abSlots.getCurrent()).at (ids::grip), 80.0f);
    EXPECT_FLOAT_EQ (p.getPresetBaseline().at (ids::grip), 80.0f);
    // The mark is worked out again here, so a flag that was cleared without moving the reference
    // would come back.
    e.timerCallback (3);
    EXPECT_FALSE (e.getBankBar()->modified);

    // Set before the callback, which takes the name to show from the processor.
    p.setCurrentPreset (juce::File(), "Earlier");
    setPlain (p, ids::grip, 20.0f);
    e.getBankBar()->onWentBack();
    EXPECT_EQ (e.getBankBar()->getShownName(), "Earlier");
    EXPECT_TRUE (helpLineHas (e, "Back to Earlier."));
    EXPECT_FLOAT_EQ (e.getReferenceValues().at (ids::grip), 20.0f);
}

TEST (EditorCallbacks, StripRangeAndKeyLinkAreStoredInTheStateAndTellTheHost)
{
    EditorFixture f;
    auto& e = f.open();
    auto& p = *f.processor;
    // Clears a pending notification, so that each later take answers for the call just before it.
    p.takeHostNotify();

    e.getMeteringRegion().grStrip.onMaxRangeChanged (-8);
    EXPECT_EQ (p.getExtraValue (ids::grStripRangeKey).getIntValue(), -8);
    EXPECT_TRUE (p.takeHostNotify());

    // Taken from the processor so that the test holds whichever way the link starts; the second
    // toggle returns to it.
    const bool was = p.isLinkOn();
    e.toggleKeyLink();
    EXPECT_NE (p.isLinkOn(), was);
    EXPECT_EQ (p.getExtraValue (ids::linkStateKey).getIntValue(), was ? 0 : 1);
    EXPECT_TRUE (p.takeHostNotify());
    e.toggleKeyLink();
    EXPECT_EQ (p.isLinkOn(), was);

    // A state with another range brings the strip to it after the load.
    p.setExtraValue (-12, ids::grStripRangeKey, ids::extraElement);
    juce::MemoryBlock state;
    p.getStateInformation (state);
    // Moves both the stored range and the strip away from -12, so that -12 at the end can only
    // come from the loaded state. The strip follows on the timer, which is why it is run after the
    // load.
    p.setExtraValue (-4, ids::grStripRangeKey, ids::extraElement);
    e.getMeteringRegion().grStrip.setMaxRange (-4);
    p.setStateInformation (state.getData(), (int) state.getSize());
    e.timerCallback (3);
    EXPECT_EQ (e.getMeteringRegion().grStrip.getMaxRange(), -12);
}

TEST (EditorCallbacks, InputAndGainReductionPullsShowNothingWhileTheEngineIsOut)
{
    EditorFixture f;
    prepare (*f.processor);
    setPlain (*f.processor, ids::gain, 12.0f);
    auto& e = f.open();
    playLoud (*f.processor, 1.0);
    auto& p = *f.processor;

    // The engine must be running, or the readings below would be the resting values that the end
    // of the test expects.
    ASSERT_TRUE (p.isBoreaProcessing());
    const auto sample = e.pullGainReduction();
    EXPECT_FLOAT_EQ (sample.sustained, p.getGainReductionNow());
    EXPECT_LT (sample.sustained, 0.0f);
    // Reduction is negative, so the fast value is at least as deep as the sustained one.
    EXPECT_LE (sample.fast, sample.sustained);
    EXPECT_FLOAT_EQ (p.takeGainReductionPeak(), 0.0f); // the pull took the held peak

    auto& input = e.getMeteringRegion().inputMeter;
    // The meter pulls its levels through this hook, which is called by hand here and given the
    // meter to fill.
    input.onUpdate (input);
    EXPECT_FLOAT_EQ (input.getLevelLeft(), p.getInputLevelLeft());
    EXPECT_FLOAT_EQ (input.getLevelRight(), p.getInputLevelRight());
    EXPECT_GT (input.getLevelLeft(), -30.0f);
    EXPECT_FLOAT_EQ (input.getHoldLeft(), p.getMeterBank().getInputPeakDbL());
    EXPECT_GT (input.getHoldRight(), -10.0f);

    // A click on one bar's hold resets that hold alone.
    input.onPeakReset (true);
    EXPECT_FLOAT_EQ (p.getMeterBank().getInputPeakDbR(), -140.0f);
    EXPECT_GT (p.getMeterBank().getInputPeakDbL(), -10.0f);

    // No audio follows this change, so the pulls must react to the parameter itself: 0 for the
    // reduction and -140 for the levels, though the last block was loud.
    setPlain (p, ids::k47In, 0.0f);
    const auto out = e.pullGainReduction();
    EXPECT_FLOAT_EQ (out.sustained, 0.0f);
    EXPECT_FLOAT_EQ (out.fast, 0.0f);
    input.onUpdate (input);
    EXPECT_FLOAT_EQ (input.getLevelLeft(), -140.0f);
    EXPECT_FLOAT_EQ (input.getLevelRight(), -140.0f);
    EXPECT_GT (input.getHoldLeft(), -10.0f); // the holds stay whatever the engine does
}
