/*
 * Feeds prepared and rendered meter readings to a plugin editor and checks what its widgets then
 * show. Two builders give a running baseline record for each engine; a test changes the fields it
 * is about and passes the record to feedMetersFrom, which reaches the dial and the readout panel,
 * or to feedLoudnessPanelFrom, which reaches the loudness panel, the gain control and the header
 * bar. The editor compares a feed with what earlier feeds left behind, so the order and number of
 * feeds within a test matter. The closing tests compare the widgets with a processor that has
 * played audio and record which areas a tick asks to repaint.
 */
#include "EditorTestSupport.h"

#include "editor/HelpTexts.h"
#include "editor/MeterReadings.h"
#include "processor/Identifiers.h"
#include "support/ProcessorHarness.h"
#include "support/TestClock.h"

#include <cmath>
#include <limits>

using editortest::EditorFixture;
using meterfeed::BoreaReadings;
using meterfeed::QuorReadings;

namespace
{
// Means "no value" both as a fed drift and as an expected match value. NaN is unequal even to
// itself, so checks for it need std::isnan.
constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

QuorReadings loudQuor()
{
    QuorReadings q;
    q.running = true;
    q.dialPeak = -3.0f;
    q.dialClipDepth = 1.5f;
    q.inputPeak = -1.0f;
    q.clipDepth = 2.0f;
    q.clipPercent = 4.0f;
    q.truePeak = -0.5f;
    q.truePeakMax = -0.2f;
    q.integrated = -9.0f;
    q.range = 5.0f;
    q.lfePeak = -20.0f;
    // The three balance shares add up to 100.
    q.clipBalanceFront = 60.0f;
    q.clipBalanceSurround = 30.0f;
    q.clipBalanceHeight = 10.0f;
    q.valid = true;
    q.quorTrim = 2.0f;
    // Input minus output is -10 - (-13) = 3 dB, the figure the match readout shows while match is
    // off.
    q.inputShortTerm = -10.0f;
    q.outputShortTerm = -13.0f;
    return q;
}

BoreaReadings runningBorea()
{
    BoreaReadings b;
    b.running = true;
    b.integrated = -14.0f;
    b.shortTerm = -12.0f;
    b.momentary = -11.0f;
    // Less the integrated -14 this gives the PLR of 13 that the loudness panel test expects.
    b.truePeakMax = -1.0f;
    b.outputPeak = -1.5f;
    // Gain reductions are positive amounts in the record; the panel shows them with the sign
    // turned, so 2.0 reads as -2.0.
    b.grSustained = 2.0f;
    b.grFast = 3.0f;
    b.grMax = 6.0f;
    b.correlation = 0.8f;
    return b;
}

/** Two ticks, so the readout record goes out. */
void feedTwice (PluginEditor& e, const QuorReadings& q)
{
    // The pair also keeps the count of ticks even, so a later pair, or a later single feed, meets
    // the readout record at a known phase.
    e.feedMetersFrom (q);
    e.feedMetersFrom (q);
}
} // namespace

//==============================================================================
TEST (EditorFeed, DialFollowsThePeakAndClipDepthPastTheirThresholds)
{
    EditorFixture f;
    auto& e = f.open();
    auto& dial = e.getDriveDial();
    auto q = loudQuor();
    // Each step: fed peak, fed clip depth; what the dial then shows.
    struct Step
    {
        float peak, clip, shownPeak, shownClip;
    };
    // The distance is measured from what the dial shows, not from the last feed. A peak of -3.015
    // is 0.015 away from the shown -3.0 and is held back; -3.025 is 0.025 away and gets through,
    // although it is only 0.01 from the feed before. The clip depth is held at 0.005 away and
    // moves at 0.012.
    for (const auto& s : std::vector<Step>{{-3.0f, 1.5f, -3.0f, 1.5f},
                                           {-3.015f, 1.505f, -3.0f, 1.5f},
                                           {-3.025f, 1.512f, -3.025f, 1.512f},
                                           {-10.0f, 0.0f, -10.0f, 0.0f}})
    {
        SCOPED_TRACE (s.peak);
        q.dialPeak = s.peak;
        q.dialClipDepth = s.clip;
        e.feedMetersFrom (q);
        EXPECT_FLOAT_EQ (dial.getPeakLevel(), s.shownPeak);
        EXPECT_FLOAT_EQ (dial.getClipDepth(), s.shownClip);
    }
    // The record still carries the last step's peak of -10, so the drop to -140 comes from the
    // running flag alone.
    q.running = false;
    e.feedMetersFrom (q);
    EXPECT_FLOAT_EQ (dial.getPeakLevel(), -140.0f);
    EXPECT_FLOAT_EQ (dial.getClipDepth(), 0.0f);
}

TEST (EditorFeed, TheReadoutRecordGoesOutOnEverySecondTick)
{
    EditorFixture f;
    auto& e = f.open();
    auto& panel = e.getReadoutPanel();
    auto q = loudQuor();
    std::vector<float> shown;
    for (int i = 0; i < 4; ++i)
    {
        // A different peak on each tick tells which tick's record reached the panel.
        q.inputPeak = -1.0f - (float) i;
        e.feedMetersFrom (q);
        shown.push_back (panel.getValues().pkIn);
    }
    // The feeds are -1, -2, -3 and -4. The first tick leaves the panel at its initial -140, the
    // second shows -2, the third changes nothing and the fourth shows -4, so -1 and -3 never
    // appear.
    EXPECT_EQ (shown, (std::vector<float>{-140.0f, -2.0f, -2.0f, -4.0f}));
}

TEST (EditorFeed, WithTheSecondEngineOutOnlyTheHeldReadoutsStay)
{
    EditorFixture f;
    auto& e = f.open();
    auto q = loudQuor();
    // Only this flag changes. The record keeps its loud values, so each floor or zero below is the
    // result of gating and not of empty input.
    q.running = false;
    feedTwice (e, q);
    const auto& v = e.getReadoutPanel().getValues();
    EXPECT_FLOAT_EQ (v.pkIn, -140.0f);
    EXPECT_FLOAT_EQ (v.clipDepth, 0.0f);
    EXPECT_FLOAT_EQ (v.clipPercent, 0.0f);
    EXPECT_FLOAT_EQ (v.tp, -140.0f);
    EXPECT_FLOAT_EQ (v.clipBalFront, 0.0f);
    EXPECT_FLOAT_EQ (v.clipBalSurround, 0.0f);
    EXPECT_FLOAT_EQ (v.clipBalHeight, 0.0f);
    // The short-term values would still give a 3 dB difference, but a stopped engine has no match
    // to show.
    EXPECT_FALSE (v.matchValid);
    // Held values and the TRIM attenuation, shown as a gain.
    EXPECT_FLOAT_EQ (v.tpMax, -0.2f);
    EXPECT_FLOAT_EQ (v.lufsI, -9.0f);
    EXPECT_FLOAT_EQ (v.lra, 5.0f);
    EXPECT_FLOAT_EQ (v.lfePeak, -20.0f);
    EXPECT_FLOAT_EQ (v.trim, -2.0f);
    // Validity follows the record's own flag and survives the stop; otherwise the held values
    // above could not be shown.
    EXPECT_TRUE (v.valuesValid);
}

TEST (EditorFeed, SecondEngineMatchShowsTheDifferenceOrTheDriftSinceThePress)
{
    struct Case
    {
        bool running, matchOn;
        float in, out, reference;
        bool valid;
        float value;
    };
    // With match off the value is input minus output: -10 - (-13) = 3. With match on the reference
    // taken at the press comes off: 3 - 1 = 2. A short-term loudness of -100 on either side counts
    // as none, and then, as with a stopped engine, the match is invalid and its value 0.
    for (const auto& c : std::vector<Case>{{true, false, -10.0f, -13.0f, 1.0f, true, 3.0f},
                                           {true, true, -10.0f, -13.0f, 1.0f, true, 2.0f},
                                           {true, true, -100.0f, -13.0f, 1.0f, false, 0.0f},
                                           {true, false, -10.0f, -100.0f, 0.0f, false, 0.0f},
                                           {false, true, -10.0f, -13.0f, 1.0f, false, 0.0f}})
    {
        SCOPED_TRACE (juce::String ((int) c.running) + juce::String ((int) c.matchOn) + " " + juce::String (c.in) + " " +
                      juce::String (c.out));
        // A new editor for each case, because the tick count and the match state carry over from
        // one feed to the next.
        EditorFixture f;
        auto& e = f.open();
        auto q = loudQuor();
        q.running = c.running;
        q.matchOn = c.matchOn;
        q.inputShortTerm = c.in;
        q.outputShortTerm = c.out;
        q.referenceDifference = c.reference;
        feedTwice (e, q);
        const auto& v = e.getReadoutPanel().getValues();
        EXPECT_EQ (v.matchValid, c.valid);
        EXPECT_FLOAT_EQ (v.match, c.value);
        // The held mark follows the switch even where there is no valid value, as in the third and
        // last cases.
        EXPECT_EQ (v.matchHeld, c.matchOn);
    }
}

TEST (EditorFeed, SecondEngineMatchHighlightStartsOnlyOnTheEdgeWithAFiniteDifference)
{
    struct Case
    {
        float inAtEdge;
        bool flashes;
    };
    // The second case switches match on while the input has no usable loudness. Its chance of a
    // highlight is then gone: loudness that turns valid later must not start one.
    for (const auto& c : std::vector<Case>{{-10.0f, true}, {-100.0f, false}})
    {
        SCOPED_TRACE (c.inAtEdge);
        EditorFixture f;
        auto& e = f.open();
        auto& panel = e.getReadoutPanel();
        auto q = loudQuor();
        // Feeds the record with match still off, so that switching it on below is a real edge.
        feedTwice (e, q);
        ASSERT_FALSE (panel.isFlashing());

        q.matchOn = true;
        q.inputShortTerm = c.inAtEdge;
        feedTwice (e, q);
        EXPECT_EQ (panel.isFlashing(), c.flashes);

        // Still on, now with valid loudness: no edge, no new highlight.
        testsupport::testclock::advance (2500.0);
        // The clock has moved far enough for the first case's highlight to end, so a flash seen
        // after this feed would have to be a new one.
        q.inputShortTerm = -10.0f;
        feedTwice (e, q);
        EXPECT_FALSE (panel.isFlashing());
    }
}

//==============================================================================
TEST (EditorFeed, LoudnessPanelTakesTheValuesGatedOnTheEngineRunning)
{
    EditorFixture f;
    auto& e = f.open();
    auto& panel = e.getMeteringRegion().loudnessPanel;
    auto b = runningBorea();
    e.feedLoudnessPanelFrom (panel, b);
    EXPECT_FLOAT_EQ (panel.getLufsI(), -14.0f);
    EXPECT_FLOAT_EQ (panel.getLufsS(), -12.0f);
    EXPECT_FLOAT_EQ (panel.getLufsM(), -11.0f);
    // True peak maximum minus integrated loudness: -1 - (-14) = 13.
    EXPECT_FLOAT_EQ (panel.getPlr(), 13.0f);
    EXPECT_FLOAT_EQ (panel.getGrSlow(), -2.0f);
    EXPECT_FLOAT_EQ (panel.getGrFast(), -3.0f);
    EXPECT_FLOAT_EQ (panel.getGrMax(), -6.0f);
    EXPECT_TRUE (panel.isTpMaxClear());

    b.running = false;
    b.over = true;
    // With the integrated value at the floor a plain subtraction would give -1 - (-140) = 139; the
    // PLR has to read 0 instead.
    b.integrated = -140.0f;
    e.feedLoudnessPanelFrom (panel, b);
    EXPECT_FLOAT_EQ (panel.getLufsS(), -140.0f);
    EXPECT_FLOAT_EQ (panel.getLufsM(), -140.0f);
    EXPECT_FLOAT_EQ (panel.getPlr(), 0.0f);
    EXPECT_FLOAT_EQ (panel.getGrSlow(), 0.0f);
    EXPECT_FLOAT_EQ (panel.getGrFast(), 0.0f);
    // The maximum is a held value and outlasts the stop, while the slow and fast reductions above
    // fall to 0.
    EXPECT_FLOAT_EQ (panel.getGrMax(), -6.0f);
    // The over flag reaches the panel although the engine is stopped.
    EXPECT_FALSE (panel.isTpMaxClear());
}

TEST (EditorFeed, GroupReadingsAndTheFoldDownPeakAreWrittenOnlyWhileTheyApply)
{
    EditorFixture f;
    auto& e = f.open();
    auto& panel = e.getMeteringRegion().loudnessPanel;
    auto b = runningBorea();
    b.groupShown = true;
    b.groupSecond = true;
    b.groupIntegrated = -15.0f;
    b.groupTruePeakMax = -0.7f;
    b.groupRange = 4.0f;
    b.reference51Allowed = true;
    b.reference51 = true;
    // With the 5.1 reference on, this peak takes the place of the baseline's output peak of -1.5
    // in tpOut.
    b.foldDownTruePeak = -2.5f;
    e.feedLoudnessPanelFrom (panel, b);
    EXPECT_TRUE (panel.groupShown);
    EXPECT_TRUE (panel.groupDimmed);
    EXPECT_FLOAT_EQ (panel.groupLufsI, -15.0f);
    EXPECT_FLOAT_EQ (panel.groupTpMax, -0.7f);
    EXPECT_FLOAT_EQ (panel.groupLra, 4.0f);
    EXPECT_TRUE (panel.isReferenceAvailable());
    EXPECT_TRUE (panel.isReference51());
    EXPECT_FLOAT_EQ (panel.tpOut, -2.5f);

    // Without a group or the 5.1 reference, the last shown values stay as they were.
    b.groupShown = false;
    // The new values, -30 here and -9 for the fold-down, differ from the shown ones so that an
    // unwanted write would be seen.
    b.groupIntegrated = -30.0f;
    b.reference51 = false;
    b.foldDownTruePeak = -9.0f;
    e.feedLoudnessPanelFrom (panel, b);
    EXPECT_FALSE (panel.groupShown);
    EXPECT_FLOAT_EQ (panel.groupLufsI, -15.0f);
    EXPECT_FALSE (panel.isReference51());
    EXPECT_FLOAT_EQ (panel.tpOut, -2.5f);
}

TEST (EditorFeed, CorrelationStateNeedsClearMarginsToMove)
{
    EditorFixture f;
    auto& e = f.open();
    auto& panel = e.getMeteringRegion().loudnessPanel;
    auto b = runningBorea();
    // Correlation fed, the state after: 0 normal, 1 low, 2 negative.
    const std::vector<std::pair<float, int>> steps = {{0.2f, 0},
                                                      {0.09f, 1},
                                                      {0.12f, 1},
                                                      {0.149f, 1},
                                                      {0.15f, 0},
                                                      {0.1f, 0},
                                                      {0.05f, 1},
                                                      {-0.11f, 2},
                                                      {-0.06f, 2},
                                                      {-0.05f, 1},
                                                      {-0.2f, 2},
                                                      {0.5f, 1},
                                                      {0.5f, 0},
                                                      {-0.3f, 2}};
    // From normal, 0.1 is still normal and 0.09 is low; low ends only at 0.15, so 0.12 and 0.149
    // stay low. Negative is reached at -0.11, holds at -0.06 and ends at -0.05. Recovery moves one
    // state per feed, which is why 0.5 is needed twice, while a fall can skip a state: -0.3 goes
    // from normal straight to negative.
    for (const auto& [c, state] : steps)
    {
        SCOPED_TRACE (c);
        b.correlation = c;
        e.feedLoudnessPanelFrom (panel, b);
        EXPECT_EQ (panel.getCorrelationState(), state);
    }
    // A stopped engine shows 1.0, which leaves the negative state one step at a time.
    b.running = false;
    // The record still holds -0.3, which would keep the state negative if it were used. The change
    // to low shows that the substitute value is taken.
    e.feedLoudnessPanelFrom (panel, b);
    EXPECT_EQ (panel.getCorrelationState(), 1);
    e.feedLoudnessPanelFrom (panel, b);
    EXPECT_EQ (panel.getCorrelationState(), 0);
}

TEST (EditorFeed, TrimButtonShowsFromATenthOfADecibelAndHidesOnlyAtTwoHundredths)
{
    EditorFixture f;
    auto& e = f.open();
    auto& panel = e.getMeteringRegion().loudnessPanel;
    auto b = runningBorea();
    // The same drift gives different results depending on the state before it: -0.05 stays hidden
    // at first but stays shown once -0.1 has brought the button up. After -0.02 hides it, -0.09 is
    // not enough to bring it back. NaN hides it at once, and so does a positive drift, however
    // large: 0.4 hides what -0.5 had shown.
    const std::vector<std::pair<float, bool>> steps = {{noValue, false},
                                                       {-0.05f, false},
                                                       {-0.1f, true},
                                                       {-0.05f, true},
                                                       {-0.021f, true},
                                                       {-0.02f, false},
                                                       {-0.09f, false},
                                                       {-3.0f, true},
                                                       {noValue, false},
                                                       {-0.5f, true},
                                                       {0.4f, false}};
    for (const auto& [t, shown] : steps)
    {
        SCOPED_TRACE (t);
        b.matchDrift = t;
        e.feedLoudnessPanelFrom (panel, b);
        EXPECT_EQ (panel.isMatchButtonVisible(), shown);
    }
}

TEST (EditorFeed, FirstEngineMatchValueAndItsHighlight)
{
    struct Case
    {
        bool running, matchOn;
        juce::int64 gated;
        float value; // NaN for none
        bool held, swells;
    };
    // Match off shows the integrated difference as it is, match on the short-term drift since the
    // press. A gated count of 0 holds back the swell but not the value. A stopped engine has no
    // value in either position, yet its held mark and swell still follow the switch.
    for (const auto& c : std::vector<Case>{{true, false, 5, -1.25f, false, false},
                                           {true, true, 5, 1.5f, true, true},
                                           {true, true, 0, 1.5f, true, false},
                                           {false, true, 5, noValue, true, true},
                                           {false, false, 5, noValue, false, false}})
    {
        SCOPED_TRACE (juce::String ((int) c.running) + juce::String ((int) c.matchOn) + " " + juce::String (c.gated));
        EditorFixture f;
        auto& e = f.open();
        auto& panel = e.getMeteringRegion().loudnessPanel;
        auto b = runningBorea();
        // The untouched baseline goes first, so the case's own record arrives as a change to a
        // panel that has already been fed.
        e.feedLoudnessPanelFrom (panel, b);
        b.running = c.running;
        b.matchOn = c.matchOn;
        b.integratedDifference = -1.25f;
        b.inputShortTerm = -10.0f; // with the output's -12: 2 dB, less the 0.5 dB taken at the press
        b.matchOffset = 0.5f;
        // Both counts get the same number, so these cases do not tell which of the two being 0
        // stops the swell.
        b.outputGated = b.inputGated = c.gated;
        e.feedLoudnessPanelFrom (panel, b);
        if (std::isnan (c.value))
            EXPECT_TRUE (std::isnan (panel.getMatchValue()));
        else
            EXPECT_FLOAT_EQ (panel.getMatchValue(), c.value);
        EXPECT_EQ (panel.isMatchHeld(), c.held);
        EXPECT_EQ (panel.isDriftSwelling(), c.swells);
    }
}

TEST (EditorFeed, KeyLinkStateGainHighlightAndForesightMarkReachTheirWidgets)
{
    EditorFixture f;
    auto& e = f.open();
    auto& panel = e.getMeteringRegion().loudnessPanel;
    auto b = runningBorea();
    b.gainHighlight = true;
    e.feedLoudnessPanelFrom (panel, b);
    EXPECT_TRUE (e.getControlsRow().gain.isHighlighted());
    EXPECT_EQ (e.getControlsRow().gain.label.findColour (juce::Label::textColourId), e.getBoreaTheme().colour (0.95f));
    // gainHighlight stays set; stopping the engine is enough to end the highlight and return the
    // label to its dimmer colour.
    b.running = false;
    e.feedLoudnessPanelFrom (panel, b);
    EXPECT_FALSE (e.getControlsRow().gain.isHighlighted());
    EXPECT_EQ (e.getControlsRow().gain.label.findColour (juce::Label::textColourId), e.getBoreaTheme().colour (0.7f));

    // The engine is still stopped from the step above, so the link state has to reach the header
    // bar regardless of running.
    b.linkOn = true;
    b.pooling = true;
    // The help text is given one less than this count: 3 linked slots read as 2.
    b.linkedSlots = 3;
    e.feedLoudnessPanelFrom (panel, b);
    EXPECT_TRUE (e.getHeaderBar().isBreathing());
    EXPECT_EQ (e.getHeaderBar().helpLineAt (e.getHeaderBar().keyLinkArea().getCentre()), helptexts::keyLinkPooling (2));
}

TEST (EditorFeed, FirstEngineMatchWithoutLoudnessIsSwitchedOff)
{
    EditorFixture f;
    auto& e = f.open();
    testsupport::setPlain (*f.processor, ids::match, 1.0f);
    // The precondition: switching the parameter on is enough to raise this flag, before the editor
    // has fed anything.
    ASSERT_TRUE (f.processor->getMeterBank().isMatchUnavailable());
    // This variant reads the processor itself instead of a prepared record, and it also acts on
    // it: the call has to switch the parameter off and clear the flag.
    e.feedLoudnessPanel (e.getMeteringRegion().loudnessPanel);
    auto& match = testsupport::parameter (*f.processor, ids::match);
    // JUCE parameter values are normalised to the range 0 to 1, so anything below a half is off
    // for a switch.
    EXPECT_LT (match.getValue(), 0.5f);
    EXPECT_FALSE (f.processor->getMeterBank().isMatchUnavailable());
}

TEST (EditorFeed, ASurroundLayoutReplacesStereoInTheHeaderAndThePanel)
{
    for (const auto& [layout, text] : std::vector<std::pair<juce::AudioChannelSet, juce::String>>{
             {juce::AudioChannelSet::create5point1(), "5.1"}, {juce::AudioChannelSet::mono(), "MONO"}})
    {
        SCOPED_TRACE (text);
        // Declared first so that it is destroyed last, after the editor and then the processor.
        editortest::SandboxHome home;
        auto p = testsupport::makePrepared (48000.0, 512, layout);
        PluginEditor e (*p);
        auto& panel = e.getMeteringRegion().loudnessPanel;
        e.feedLoudnessPanel (panel);
        // The expected text is the processor's own layout name; the text in the list serves only
        // as the trace label.
        EXPECT_EQ (e.getHeaderBar().getChannelText(), p->getLayoutName());
        EXPECT_NE (e.getHeaderBar().getChannelText(), "STEREO");
        EXPECT_FALSE (panel.isStereo());
        // 5.1 has six channels, one of them the LFE; mono has one and gets no such row.
        EXPECT_EQ (panel.hasLfeRow(), layout.size() == 6);
    }
}

//==============================================================================
// The feed over a processor that plays loud audio shows what the processor publishes.
TEST (EditorFeed, LoudAudioShowsThePublishedValues)
{
    EditorFixture f;
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::stereo());
    buses.outputBuses.add (juce::AudioChannelSet::stereo());
    f.processor->setBusesLayout (buses);
    f.processor->setRateAndBufferSizeDetails (48000.0, 512);
    // The layout and rate are settled before the editor opens and before any block is rendered.
    f.processor->prepareToPlay (48000.0, 512);
    auto& e = f.open();
    // Four seconds at 48 kHz, longer than the three-second window EBU R128 sets for short-term
    // loudness.
    auto noise = testsupport::makeNoise<float> (2, 48000 * 4, 0.8, 3);
    testsupport::renderInBlocks (*f.processor, noise, 512);

    auto& panel = e.getMeteringRegion().loudnessPanel;
    e.feedLoudnessPanel (panel);
    // Called by hand, so no message loop has to run, and twice because the readout record goes out
    // on the second tick.
    e.timerCallback (5);
    e.timerCallback (5);
    const auto& bank = f.processor->getMeterBank();
    // Without this bound the comparisons below could pass with both sides resting at the floor.
    EXPECT_GT (bank.getShortTerm(), -30.0f);
    EXPECT_FLOAT_EQ (panel.getLufsS(), bank.getShortTerm());
    EXPECT_FLOAT_EQ (panel.getLufsI(), bank.getIntegrated());
    EXPECT_FLOAT_EQ (panel.getGrSlow(), -bank.getSustainedGainReduction());
    // No block is rendered after the ticks, so this read can be compared with what the editor
    // took.
    const auto r = f.processor->getReadouts();
    EXPECT_GT (r.inputPeak, -20.0f);
    EXPECT_FLOAT_EQ (e.getReadoutPanel().getValues().pkIn, r.inputPeak);
    EXPECT_FLOAT_EQ (e.getDriveDial().getPeakLevel(), r.dialPeak);
}

//==============================================================================
namespace
{
/** Stands in for the window's peer: records what the editor's children ask to repaint. */
struct RepaintRecorder : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;
    // Kept apart from the areas because JUCE reports a repaint of the whole editor through
    // invalidateAll; a child's repaint, even a full one, arrives as a rectangle in the editor's
    // coordinates.
    bool whole = false;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        whole = true;
        // False tells JUCE to pass the request no further, so recording is all that happens to it.
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}
};

bool covers (juce::Rectangle<int> area, juce::Rectangle<int> region)
{
    // True only when the region lies wholly inside the area; a partial overlap does not count.
    return area.getIntersection (region) == region;
}
} // namespace

TEST (EditorFeed, AMeterTickRepaintsOnlyTheWidgetsWhoseValuesMoved)
{
    EditorFixture f;
    auto& e = f.open();
    // JUCE drops repaint requests of an invisible component before they reach its cached image,
    // and the recorder would stay empty.
    e.setVisible (true);
    auto* recorder = new RepaintRecorder();
    e.setCachedComponentImage (recorder); // the editor owns it from here
    // The smallest rectangle around the strip, the readout panel and the dial, so it also takes in
    // the space between them.
    const auto quorHalf = e.getLocalArea (&e.getQuorTopStrip(), e.getQuorTopStrip().getLocalBounds())
                              .getUnion (e.getLocalArea (&e.getReadoutPanel(), e.getReadoutPanel().getLocalBounds()))
                              .getUnion (e.getLocalArea (&e.getDriveDial(), e.getDriveDial().getLocalBounds()));
    const auto boreaMeters = e.getLocalArea (&e.getMeteringRegion(), e.getMeteringRegion().getLocalBounds());
    const auto dial = e.getLocalArea (&e.getDriveDial(), e.getDriveDial().getLocalBounds());
    const auto readout = e.getLocalArea (&e.getReadoutPanel(), e.getReadoutPanel().getLocalBounds());

    auto q = loudQuor();
    // Brings the widgets from their initial values to the loud ones, and leaves the tick count
    // even for the steps below.
    feedTwice (e, q);
    recorder->areas.clear();
    recorder->whole = false; // the opening's own repaints

    // Nothing moved: nothing repaints.
    feedTwice (e, q);
    // Two feeds, so the tick that sends the readout record is covered as well as the one that does
    // not.
    EXPECT_TRUE (recorder->areas.empty());

    // Only the dial's peak moved: only the dial repaints.
    q.dialPeak -= 1.0f;
    // The fifth feed, on which no readout record goes out.
    e.feedMetersFrom (q);
    ASSERT_FALSE (recorder->areas.empty());
    for (const auto& a : recorder->areas)
        EXPECT_TRUE (dial.contains (a)) << a.toString();
    recorder->areas.clear();

    // One readout moved: the panel repaints that row, not itself whole.
    q.inputPeak -= 1.0f;
    // The sixth feed, which sends the record with the changed peak. Adding or removing a single
    // feed above would leave this step with nothing to repaint in the panel.
    e.feedMetersFrom (q);
    ASSERT_FALSE (recorder->areas.empty());
    for (const auto& a : recorder->areas)
    {
        EXPECT_TRUE (readout.contains (a)) << a.toString();
        // A quarter of the panel's height is the limit that tells a row from a repaint of the
        // whole panel.
        EXPECT_LT (a.getHeight(), readout.getHeight() / 4) << a.toString();
    }
    recorder->areas.clear();

    // A first-page tick with moving loudness: the panel alone, never the page.
    auto b = runningBorea();
    auto& panel = e.getMeteringRegion().loudnessPanel;
    // The lambda holds b by reference, so the change made to it below is seen on the next timer
    // call.
    panel.onUpdate = [&] (LoudnessPanel& p) { e.feedLoudnessPanelFrom (p, b); };
    // Takes up the baseline. Its repaints are cleared below, which leaves only those caused by the
    // short-term value moving from -12 to -11.5.
    panel.timerCallback();
    b.shortTerm += 0.5f;
    recorder->areas.clear();
    panel.timerCallback();
    ASSERT_FALSE (recorder->areas.empty());
    const auto panelArea = e.getLocalArea (&panel, panel.getLocalBounds());
    for (const auto& a : recorder->areas)
    {
        EXPECT_TRUE (panelArea.contains (a)) << a.toString();
        EXPECT_FALSE (covers (a, boreaMeters)) << a.toString();
        EXPECT_FALSE (covers (a, quorHalf)) << a.toString();
    }
    // Last reset before the first unchanged feed, so this covers each tick since then, on both
    // pages.
    EXPECT_FALSE (recorder->whole);
}
