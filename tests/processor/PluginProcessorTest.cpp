/*
 * Checks what a freshly built plug-in processor answers its host and how it derives its state from
 * parameters and from time. Parameters are set in plain units and read back through atomic mirrors
 * or the engaged queries, which need no audio. The running and processing queries depend on
 * processed blocks and on a test clock, so those tests set the clock, prepare, process and then
 * move the clock by hand. The clock belongs to no single processor, so a test relying on it sets
 * it before building one.
 */
#include "support/ProcessorFixtures.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

using testsupport::makeProcessor;
using testsupport::setPlain;
namespace testclock = testsupport::testclock;

TEST (PluginProcessor, FixedAnswers)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (processor->getName(), "K4748 Tidewell");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor->isUsingDoublePrecision());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "K4748 Tidewell");
    EXPECT_TRUE (processor->hasEditor());
    // Three samples is the latency without the link; ProcessorTimerTest adds the block and the
    // look-ahead on top of it.
    EXPECT_EQ (processor->getLatencySamples(), 3);
    EXPECT_EQ (processor->getVersionText(), "1.0.2");
    EXPECT_EQ (processor->getWrapperName(), "VST3");
    EXPECT_FALSE (processor->getOsName().isEmpty());

    // Asserted rather than expected, because the lines below dereference bus 0 of both directions.
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST (PluginProcessor, WrapperNameFollowsTheModule)
{
    EXPECT_EQ (makeProcessor (juce::AudioProcessor::wrapperType_AAX)->getWrapperName(), "AAX");
    // The host-rendering look-ahead is only for named VST3 hosts; a test runner is none of them.
    EXPECT_FALSE (makeProcessor (juce::AudioProcessor::wrapperType_VST3)->isOfflineLookaheadHost());
    EXPECT_FALSE (makeProcessor (juce::AudioProcessor::wrapperType_AAX)->isOfflineLookaheadHost());
}

TEST (PluginProcessor, MirrorsFollowEveryParameterChange)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const auto& m = processor->getMirrors();

    setPlain (*processor, ids::gain, 4.5f);
    setPlain (*processor, ids::ceiling, -3.0f);
    setPlain (*processor, ids::drive, 9.0f);
    setPlain (*processor, ids::flavor, 2.0f);
    setPlain (*processor, ids::quorTrim, 7.0f);
    setPlain (*processor, ids::bypass, 1.0f);
    setPlain (*processor, ids::k48In, 0.0f);

    EXPECT_NEAR (m.gain.load(), 4.5f, 1.0e-5f);
    EXPECT_NEAR (m.ceiling.load(), -3.0f, 1.0e-5f);
    EXPECT_NEAR (m.drive.load(), 9.0f, 1.0e-4f);
    EXPECT_EQ (m.flavor.load(), 2.0f);
    EXPECT_NEAR (m.quorTrim.load(), 7.0f, 1.0e-5f);
    EXPECT_EQ (m.bypass.load(), 1.0f);
    EXPECT_EQ (m.k48In.load(), 0.0f);
    // Not set above, so it still has the value a new instance starts with.
    EXPECT_EQ (m.composure.load(), 50.0f);
}

TEST (PluginProcessor, MatchDoesNotEngageWithoutAMeasuredDifference)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // No audio has been measured, so the request stops before the mirrors: the parameters are set
    // to 1 and the mirrors stay at 0.
    setPlain (*processor, ids::match, 1.0f);
    setPlain (*processor, ids::quorMatch, 1.0f);
    EXPECT_EQ (processor->getMirrors().match.load(), 0.0f);
    EXPECT_EQ (processor->getMirrors().quorMatch.load(), 0.0f);
}

TEST (PluginProcessor, EngagedQueries)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);

    // Bypass overrides both engines. Otherwise k47In decides about Borea and k48In about Quor,
    // independently: 0, 0, 1 leaves Quor alone engaged.
    struct Case
    {
        float bypass, k47In, k48In;
        bool borea, quor;
    };
    const Case cases[] = {
        { 0, 1, 1, true, true },
        { 1, 1, 1, false, false },
        { 0, 0, 1, false, true },
        { 0, 1, 0, true, false },
        { 0, 0, 0, false, false },
    };

    for (const auto& c : cases)
    {
        // The processor is reused for every row, so all three switches are set again each time.
        setPlain (*processor, ids::bypass, c.bypass);
        setPlain (*processor, ids::k47In, c.k47In);
        setPlain (*processor, ids::k48In, c.k48In);
        EXPECT_EQ (processor->isBoreaEngaged(), c.borea) << c.bypass << c.k47In << c.k48In;
        EXPECT_EQ (processor->isQuorEngaged(), c.quor) << c.bypass << c.k47In << c.k48In;
        // No audio has run: nothing is processing.
        EXPECT_FALSE (processor->isBoreaProcessing());
        EXPECT_FALSE (processor->isQuorProcessing());
    }
}

TEST (PluginProcessor, AudioRunsUntil250MsAfterTheExpectedEndOfTheLastBlock)
{
    testclock::set (10000.0);
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_FALSE (processor->isAudioRunning());

    // JUCE's prepareToPlay does not store the rate and block size in the base class; a wrapper
    // sets them first, and so does this test.
    processor->setRateAndBufferSizeDetails (48000.0, 480);
    processor->prepareToPlay (48000.0, 480);
    // Preparing alone does not count as audio; a block has to arrive.
    EXPECT_FALSE (processor->isAudioRunning());

    juce::AudioBuffer<double> buffer (2, 480); // 10 ms
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    // Expected end: 10010 ms.
    testclock::set (10259.9);
    // The limit is 10000 + 10 + 250 = 10260 ms. The two readings lie 0.1 ms on either side, which
    // leaves the exact boundary open.
    EXPECT_TRUE (processor->isAudioRunning());
    EXPECT_TRUE (processor->isBoreaProcessing());
    testclock::set (10260.1);
    EXPECT_FALSE (processor->isAudioRunning());
    EXPECT_FALSE (processor->isBoreaProcessing());
}

TEST (PluginProcessor, EarlyBlocksCarryTheirLeadIntoTheNextExpectation)
{
    // The clock stays at 0 while the five blocks are processed, so each one arrives earlier than
    // the last one's expected end.
    testclock::set (0.0);
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->setRateAndBufferSizeDetails (48000.0, 4800);
    processor->prepareToPlay (48000.0, 4800);

    juce::AudioBuffer<double> buffer (2, 4800); // 100 ms each
    buffer.clear();
    juce::MidiBuffer midi;

    // A host rendering ahead, five blocks at once: expectations 100, 200, 300, then 350 twice,
    // as the lead carried over stops at 250 ms.
    for (int i = 0; i < 5; ++i)
        processor->processBlock (buffer, midi);

    // An expectation is the time now plus the carried lead plus 100 ms. The third block carries
    // 200 and ends at 300; the fourth would carry 300, keeps 250 and ends at 350. Running
    // therefore stops at 350 + 250 = 600 ms. Without the cap the fifth block would end at 500, and
    // 601 ms would still count as running.
    testclock::set (350.0 + 249.0);
    EXPECT_TRUE (processor->isAudioRunning());
    testclock::set (350.0 + 251.0);
    EXPECT_FALSE (processor->isAudioRunning());
}

TEST (PluginProcessor, TwoInstancesAreIndependent)
{
    auto a = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto b = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    setPlain (*a, ids::gain, 6.0f);
    EXPECT_NEAR (a->getMirrors().gain.load(), 6.0f, 1.0e-5f);
    EXPECT_EQ (b->getMirrors().gain.load(), 0.0f);
}
