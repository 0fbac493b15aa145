/*
 * Hosts the built VST3 bundle in this process and checks what a DAW would see: identity,
 * parameters and their texts, latency, channel layouts, sound and saved state. Most tests load
 * their own instance, set parameters through the host interface, prepare it, run buffers through
 * it in place and compare the result with a copy of the input. With bypass on, that comparison is
 * exact, because the output has to be the input three samples late.
 */
#include "HostKit.h"
#include "RawVst3Probe.h"
#include "../support/DefaultPresetTestLock.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Gives each test a way to load the bundle and to find a parameter by its displayed name. It keeps
// no instance itself: the caller owns the returned plug-in, and its destruction ends the hosting.
class HostTest : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        // A new instance writes the bank's Default when there is none.
        const juce::InterProcessLock::ScopedLockType defaultLock (testsupport::defaultPresetTestLock());
        juce::String error;
        auto plugin = hostkit::loadPlugin (TIDEWELL_VST3_BUNDLE_PATH, sampleRate, blockSize, error);
        // A fatal assertion can't be used in a function that returns a value, so a failed load is
        // recorded here and each caller stops on its own null check.
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    // Returns the first parameter whose name matches exactly, or nullptr. The tests dereference
    // the result at once, so a renamed parameter must be renamed in their tables too.
    static juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }
};

template <typename SampleType>
juce::AudioBuffer<SampleType> noise (int channels, int samples, juce::int64 seed)
{
    // A fixed seed makes each run repeatable. The values lie in -0.8 to 0.8: a draw of 0.25 gives
    // 0.25 * 1.6 - 0.8 = -0.6. Channels are filled one after the other from the same sequence, so
    // they differ and a swapped channel would show.
    juce::Random random (seed);
    juce::AudioBuffer<SampleType> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, (SampleType) (random.nextDouble() * 1.6 - 0.8));
    return buffer;
}

// Largest |out[i] - in[i - delay]| from sample `from` on (the first `delay` samples must be 0).
template <typename SampleType>
SampleType maxDelayedDifference (const juce::AudioBuffer<SampleType>& out, const juce::AudioBuffer<SampleType>& in, int delay, int from = 0)
{
    // With a delay of 3, output sample 10 is held against input sample 7, and samples 0 to 2
    // against zero. A result of exactly 0 means a bit-true copy, with no tolerance for rounding.
    SampleType worst = 0;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = from; i < out.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (out.getSample (ch, i) - (i >= delay ? in.getSample (ch, i - delay) : (SampleType) 0)));
    return worst;
}

// Describes one input bus and one output bus, which may differ so that mismatched pairs can be
// offered too.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

TEST_F (HostTest, TheBundleListsOnePluginWithItsIdentity)
{
    const auto found = hostkit::scanBundle (TIDEWELL_VST3_BUNDLE_PATH);
    // This has to be fatal, because the next line dereferences the first entry.
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found[0];
    EXPECT_EQ (d.name, "K4748 Tidewell");
    EXPECT_EQ (d.manufacturerName, "Norvik");
    EXPECT_EQ (d.version, "1.0.2");
    EXPECT_EQ (d.category, "Fx|Dynamics|Surround");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
}

TEST_F (HostTest, SeventeenParametersWithNamesDefaultsAndTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    // The loop below indexes the table with the plug-in's own count, so a different count must
    // stop the test here.
    ASSERT_EQ (params.size(), 17);

    struct Expected
    {
        const char* name;
        float defaultNormalised;
        const char* defaultText;
    };
    // The rows stand in the plug-in's parameter order. Defaults are normalised: Gain runs from -12
    // to 12 dB, so 0.5 is 0 dB. A null text marks a parameter whose text isn't checked.
    const Expected expected[] = {
        { "Gain", 0.5f, "0.0 dB" },
        { "Composure", 0.5f, "50" },
        { "Grip", 0.5f, "50" },
        { "Energy", 0.5f, "50" },
        { "Foresight", 0.5f, "50" },
        { "Ceiling", 23.0f / 24.0f, "-1.0 dB" },
        { "Trim", 12.0f / 18.0f, "0.0 dB" },
        { "Match", 0.0f, "OFF" },
        { "Drive", 0.0f, "0.0 dB" },
        { "Flavor", 0.5f, "1" },
        { "Quor Trim", 0.0f, "0.0" },
        { "Quor Match", 0.0f, "OFF" },
        { "Bypass", 0.0f, "OFF" },
        { "K47 In", 1.0f, "IN" },
        { "K48 In", 1.0f, "IN" },
        { "Gain Reduction", 0.0f, nullptr },
        { "InfoDump", 0.0f, nullptr },
    };

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);
        EXPECT_EQ (params[i]->getName (100), e.name);
        EXPECT_NEAR (params[i]->getDefaultValue(), e.defaultNormalised, 1.0e-4f);
        // A fresh instance must also start at its defaults, not only report them.
        EXPECT_NEAR (params[i]->getValue(), e.defaultNormalised, 1.0e-4f);
        if (e.defaultText != nullptr)
        {
            EXPECT_EQ (params[i]->getText (e.defaultNormalised, 100), e.defaultText);
        }
    }

    // The host's meter and a switch it hides from automation.
    EXPECT_FALSE (byName (*plugin, "Gain Reduction")->isAutomatable());
    EXPECT_TRUE (byName (*plugin, "Gain")->isAutomatable());
}

TEST_F (HostTest, ParameterIdsAreStableAcrossTheHostBoundary)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // The order matters as much as the spelling, since each id is checked against the parameter at
    // the same index.
    const char* idsInOrder[] = { "nv_k47_gain_s",       "nv_k47_composure_s",  "nv_k47_grip_s",          "nv_k47_energy_s",
                                 "nv_k47_foresight_s",  "nv_k47_ceiling_s",    "nv_k47_trim_s",          "nv_k47_match_btn",
                                 "nv_k48_drive_s",      "nv_k48_flavor_s",     "nv_k48_trim_s",          "nv_k48_match_btn",
                                 "nv_k4748_bypass_btn", "nv_k4748_k47in_btn",  "nv_k4748_k48in_btn",     "nv_k47_gainreduction_val",
                                 "nv_k4748_dumpinfo_btn" };
    // Comparing pointers proves two things at once: the hashed string id leads to a parameter, and
    // that parameter sits at the expected position.
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ (hostkit::findParameter (*plugin, idsInOrder[i]), plugin->getParameters()[i]) << idsInOrder[i];

    // Plain values reach the plug-in through its own text parsing.
    ASSERT_TRUE (hostkit::setPlainValue (*plugin, "nv_k47_ceiling_s", -6.0));
    // Reading the text back closes the loop: -6.0 is turned into text, parsed to a normalised
    // value, set, and shown again as "-6.0 dB".
    EXPECT_EQ (hostkit::findParameter (*plugin, "nv_k47_ceiling_s")->getCurrentValueAsText(), "-6.0 dB");
    ASSERT_TRUE (hostkit::setPlainValue (*plugin, "nv_k48_flavor_s", 2.0));
    EXPECT_EQ (hostkit::findParameter (*plugin, "nv_k48_flavor_s")->getCurrentValueAsText(), "2");
    EXPECT_FALSE (hostkit::setPlainValue (*plugin, "no_such_id", 1.0));
}

TEST_F (HostTest, TextsAndTypedValuesThroughTheHostInterface)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    struct TextCase
    {
        const char* name;
        float normalised;
        const char* text;
    };
    // Quor Trim is shown as a negative number while its position rises with the attenuation: 0.4
    // reads "-12.0", and 0 reads "0.0".
    const TextCase texts[] = {
        { "Gain", 1.0f, "12.0 dB" },
        { "Gain", 0.0f, "-12.0 dB" },
        { "Drive", 1.0f, "18.0 dB" },
        { "Flavor", 1.0f, "2" },
        { "Quor Trim", 0.4f, "-12.0" },
        { "Bypass", 1.0f, "ON" },
        { "K47 In", 0.0f, "OUT" },
    };
    for (const auto& c : texts)
        EXPECT_EQ (byName (*plugin, c.name)->getText (c.normalised, 100), c.text) << c.name;

    struct TypedCase
    {
        const char* name;
        const char* typed;
        float normalised;
    };
    // These cover spaces around a number, either letter case for switches, and words that aren't
    // understood, which must still give a defined position. For Gain, typing 3 gives (3 + 12) / 24
    // = 0.625.
    const TypedCase typed[] = {
        { "Gain", "3", 15.0f / 24.0f },
        { "Gain", "no number", 0.5f },
        { "Flavor", " 2 ", 1.0f },
        { "Flavor", "VINTAGE", 0.0f },
        { "Quor Trim", "-6", 0.2f },
        { "Bypass", "On", 1.0f },
        { "Bypass", "yes", 0.0f },
        { "K47 In", "out", 0.0f },
        { "K48 In", "IN", 1.0f },
    };
    // getValueForText only converts; nothing here moves a parameter, so the order of the cases
    // doesn't matter.
    for (const auto& c : typed)
        EXPECT_NEAR (byName (*plugin, c.name)->getValueForText (c.typed), c.normalised, 1.0e-4f) << c.name << " '" << c.typed << "'";

    // A non-finite number keeps the value the parameter has.
    auto* gain = byName (*plugin, "Gain");
    // The value is first moved off its default of 0.5, so that a fallback to the default can't be
    // mistaken for keeping the current value.
    gain->setValueNotifyingHost (0.75f);
    EXPECT_NEAR (gain->getValueForText ("inf"), 0.75f, 1.0e-4f);
}

TEST_F (HostTest, LatencyIsThreeSamples)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Latency is read while the instance is prepared, the state in which a host relies on it to
    // align tracks.
    plugin->prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (plugin->getLatencySamples(), 3);
    plugin->releaseResources();
}

TEST_F (HostTest, EveryAcceptedLayoutProcessesAndRefusedOnesChangeNothing)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    using Set = juce::AudioChannelSet;
    // The sets go from one channel to sixteen. Each is offered as both input and output.
    const Set accepted[] = { Set::mono(),
                             Set::stereo(),
                             Set::createLCR(),
                             Set::quadraphonic(),
                             Set::create5point1(),
                             Set::create7point1(),
                             Set::create5point1point2(),
                             Set::create5point1point4(),
                             Set::create7point1point2(),
                             Set::create7point1point4(),
                             Set::create9point1point6() };

    // Bypassed, every layout gives back its input delayed by the latency.
    byName (*plugin, "Bypass")->setValueNotifyingHost (1.0f);
    for (const auto& set : accepted)
    {
        SCOPED_TRACE (set.getDescription().toStdString());
        // The layout is changed only while the instance is released, so each pass ends with
        // releaseResources before the next set is offered.
        ASSERT_TRUE (plugin->setBusesLayout (layoutOf (set, set)));
        EXPECT_EQ (plugin->getMainBusNumInputChannels(), set.size());

        plugin->prepareToPlay (sampleRate, blockSize);
        auto buffer = noise<float> (set.size(), 2 * blockSize, set.size());
        // Processing overwrites the buffer, so the reference copy has to be taken first.
        const auto input = buffer;
        hostkit::processInBlocks (*plugin, buffer, blockSize);
        // The comparison starts at sample 0, so bypass has to be fully in force from the first
        // block after preparing, with no fade left to run.
        EXPECT_EQ (maxDelayedDifference (buffer, input, 3), 0.0f);
        plugin->releaseResources();
    }
    byName (*plugin, "Bypass")->setValueNotifyingHost (0.0f);

    // Stereo is the known starting point. The refused sets have five, seven or eight channels, so
    // a layout that slipped through would show in the channel count, which must stay at 2.
    ASSERT_TRUE (plugin->setBusesLayout (layoutOf (Set::stereo(), Set::stereo())));
    const Set refused[] = { Set::create5point0(), Set::create6point1(), Set::create7point0(), Set::create7point1SDDS() };
    for (const auto& set : refused)
    {
        SCOPED_TRACE (set.getDescription().toStdString());
        EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutOf (set, set)));
        // The query above and the actual request have to agree; a refusal must also leave the
        // previous layout in place.
        EXPECT_FALSE (plugin->setBusesLayout (layoutOf (set, set)));
        EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    }
    // Both halves are accepted layouts by themselves, but input and output must be the same set.
    EXPECT_FALSE (plugin->setBusesLayout (layoutOf (Set::stereo(), Set::create5point1())));
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
}

TEST_F (HostTest, SilenceStaysSilentAndBypassNullsAgainstTheDelayedInput)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> silence (2, 8 * blockSize);
    silence.clear();
    hostkit::processInBlocks (*plugin, silence, blockSize);
    // The test is for exact zero, so even a tiny offset or added noise would fail it.
    EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f);

    // Bypass through the host: after the 30 ms crossfade the output is the input, 3 samples late.
    byName (*plugin, "Bypass")->setValueNotifyingHost (1.0f);
    auto f = noise<float> (2, 16 * blockSize, 7);
    const auto fIn = f;
    hostkit::processInBlocks (*plugin, f, blockSize);
    // Bypass was switched on while prepared, so the fade has to be skipped. Four blocks are 2048
    // samples, about 43 ms at 48 kHz, which is past the 30 ms fade of 1440 samples.
    EXPECT_EQ (maxDelayedDifference (f, fIn, 3, 4 * blockSize), 0.0f);
    plugin->releaseResources();

    ASSERT_TRUE (plugin->supportsDoublePrecisionProcessing());
    // Precision may only change between releaseResources and prepareToPlay. Bypass is still on
    // from the first half, so after preparing again the double-precision output is compared from
    // its first sample.
    plugin->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    plugin->prepareToPlay (sampleRate, blockSize);
    auto d = noise<double> (2, 8 * blockSize, 8);
    const auto dIn = d;
    hostkit::processInBlocks (*plugin, d, blockSize);
    EXPECT_EQ (maxDelayedDifference (d, dIn, 3), 0.0);
    plugin->releaseResources();
}

TEST_F (HostTest, ALoudSignalIsLimited)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (hostkit::setPlainValue (*plugin, "nv_k47_gain_s", 12.0));
    ASSERT_TRUE (hostkit::setPlainValue (*plugin, "nv_k48_drive_s", 6.0));
    plugin->prepareToPlay (sampleRate, blockSize);

    // Three seconds are 144000 samples, which is 281 full blocks and a last one of 128, so a block
    // shorter than the prepared size is processed as well.
    auto loud = noise<float> (2, 48000 * 3, 9);
    hostkit::processInBlocks (*plugin, loud, blockSize);
    // The upper limit lies about 0.01 dB below full scale. The lower limit on the next line keeps
    // a muted output from passing as a limited one.
    EXPECT_LE (loud.getMagnitude (0, loud.getNumSamples()), 0.9988494f);
    EXPECT_GT (loud.getMagnitude (0, loud.getNumSamples()), 0.5f);

    plugin->releaseResources();
}

TEST_F (HostTest, TwoInstancesInOneProcess)
{
    auto a = load();
    auto b = load();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    a->prepareToPlay (sampleRate, blockSize);
    b->prepareToPlay (sampleRate, blockSize);

    // Only one instance is moved; the other must keep its default of 0.5, which would fail if the
    // two shared parameter storage.
    byName (*a, "Gain")->setValueNotifyingHost (1.0f);
    EXPECT_NEAR (byName (*b, "Gain")->getValue(), 0.5f, 1.0e-4f);
    byName (*a, "Bypass")->setValueNotifyingHost (1.0f);
    byName (*b, "Bypass")->setValueNotifyingHost (1.0f);

    auto x = noise<float> (2, 8 * blockSize, 11);
    // A different seed gives the second instance other audio, so output that crossed between the
    // two can't go unnoticed.
    auto y = noise<float> (2, 8 * blockSize, 12);
    const auto xIn = x, yIn = y;
    // The instances take turns block by block, so state shared between them would be disturbed by
    // the other's audio. The length is a whole number of blocks, which allows views of fixed size.
    for (int start = 0; start < x.getNumSamples(); start += blockSize)
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> xv (x.getArrayOfWritePointers(), 2, start, blockSize);
        juce::AudioBuffer<float> yv (y.getArrayOfWritePointers(), 2, start, blockSize);
        a->processBlock (xv, midi);
        b->processBlock (yv, midi);
    }
    EXPECT_EQ (maxDelayedDifference (x, xIn, 3), 0.0f);
    EXPECT_EQ (maxDelayedDifference (y, yIn, 3), 0.0f);
    a->releaseResources();
    b->releaseResources();
}

TEST_F (HostTest, TheControllerAnswersTheGainReductionExtension)
{
    RawVst3Probe probe (TIDEWELL_VST3_BUNDLE_PATH);
    ASSERT_TRUE (probe.getError().isEmpty()) << probe.getError();

    // The idle reading has to come before any audio is run, because the second half of the test
    // makes the limiter work.
    const auto query = probe.queryGainReduction();
    ASSERT_TRUE (query.found);
    EXPECT_EQ (query.valueDb, 0.0); // idle: no audio has run

    // It starts as false, so only the call itself can make the check below succeed.
    bool cleared = false;
    EXPECT_NE (probe.queryOtherInterface (cleared), 0);
    EXPECT_TRUE (cleared);

    // Loud audio through the component: the host reads the limiter's reduction as a
    // negative number of decibels while audio runs.
    ASSERT_TRUE (probe.processLoudNoise (100));
    const double reading = probe.queryGainReduction().valueDb;
    EXPECT_LT (reading, -0.5);
    EXPECT_GE (reading, -35.0);
}

TEST_F (HostTest, ParametersSetByTheHostShapeTheSound)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Engine K47 out, engine K48 in with no drive: a quiet DC passes the clipper untouched
    // and leaves attenuated by the Quor Trim alone.
    ASSERT_TRUE (hostkit::setPlainValue (*plugin, "nv_k4748_k47in_btn", 0.0));
    // The plain value is the amount of attenuation, so a positive 6.0 lowers the level by 6 dB:
    // 0.1 becomes about 0.0501.
    ASSERT_TRUE (hostkit::setPlainValue (*plugin, "nv_k48_trim_s", 6.0));
    plugin->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> dc (2, 48000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (dc.getWritePointer (c), 0.1f, dc.getNumSamples());
    hostkit::processInBlocks (*plugin, dc, blockSize);
    // Only the last sample of the one-second buffer is checked, when start-up ramps have long
    // ended.
    EXPECT_NEAR (dc.getSample (0, dc.getNumSamples() - 1), 0.1f * std::pow (10.0f, -6.0f / 20.0f), 1.0e-4f);

    // Quor Trim back to 0 through the host: the level returns after its 20 ms ramp.
    ASSERT_TRUE (hostkit::setPlainValue (*plugin, "nv_k48_trim_s", 0.0));
    // The buffer now holds the attenuated output, so the input level has to be written again
    // before the second run.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (dc.getWritePointer (c), 0.1f, dc.getNumSamples());
    hostkit::processInBlocks (*plugin, dc, blockSize);
    EXPECT_NEAR (dc.getSample (0, dc.getNumSamples() - 1), 0.1f, 1.0e-4f);
    plugin->releaseResources();
}

TEST_F (HostTest, ASessionStateComesBackInAFreshInstanceAndGarbageChangesNothing)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    // The moved settings differ from their defaults, so a restore that did nothing would be
    // caught. Both match switches are turned on because they are expected not to come back.
    const std::pair<const char*, double> moved[] = {
        { "nv_k47_gain_s", -3.5 },  { "nv_k47_grip_s", 71.0 },  { "nv_k47_ceiling_s", -4.2 }, { "nv_k48_drive_s", 6.3 },
        { "nv_k48_flavor_s", 2.0 }, { "nv_k48_trim_s", 11.0 },  { "nv_k47_match_btn", 1.0 },  { "nv_k48_match_btn", 1.0 },
        { "nv_k4748_k48in_btn", 0.0 },
    };
    for (const auto& [id, value] : moved)
        ASSERT_TRUE (hostkit::setPlainValue (*source, id, value)) << id;

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto target = load();
    ASSERT_NE (target, nullptr);
    target->setStateInformation (state.getData(), (int) state.getSize());

    // The list leaves out Gain Reduction and InfoDump, which aren't compared as session settings.
    const char* settings[] = { "nv_k47_gain_s",      "nv_k47_composure_s", "nv_k47_grip_s",         "nv_k47_energy_s",
                               "nv_k47_foresight_s", "nv_k47_ceiling_s",   "nv_k47_trim_s",         "nv_k47_match_btn",
                               "nv_k48_drive_s",     "nv_k48_flavor_s",    "nv_k48_trim_s",         "nv_k48_match_btn",
                               "nv_k4748_bypass_btn", "nv_k4748_k47in_btn", "nv_k4748_k48in_btn" };
    for (const juce::String id : settings)
    {
        SCOPED_TRACE (id);
        auto* saved = hostkit::findParameter (*source, id);
        auto* restored = hostkit::findParameter (*target, id);
        ASSERT_NE (saved, nullptr);
        ASSERT_NE (restored, nullptr);
        // The match switches were on in the source but must be off after a restore; the other
        // settings must return exactly, without tolerance.
        EXPECT_EQ (restored->getValue(), id.contains ("match") ? 0.0f : saved->getValue());
    }
    // Equality alone would also hold if neither instance had moved. Grip was set to 71, so a value
    // other than the default 0.5 shows that a real change made the trip.
    EXPECT_NE (hostkit::findParameter (*target, "nv_k47_grip_s")->getValue(), 0.5f) << "the moved values did arrive";

    // Garbage through the host changes nothing.
    std::vector<float> before;
    // The snapshot takes in the whole parameter list, including the two left out above.
    for (auto* p : target->getParameters())
        before.push_back (p->getValue());
    const char garbage[] = "VC2!\x05\x00\x00\x00<oops";
    // sizeof counts the embedded zero bytes and the terminator, 14 bytes in all, where a string
    // length would stop at the first zero. The second call offers the same pointer with a length
    // of zero.
    target->setStateInformation (garbage, (int) sizeof (garbage));
    target->setStateInformation (garbage, 0);
    for (int i = 0; i < (int) before.size(); ++i)
        EXPECT_EQ (target->getParameters()[i]->getValue(), before[(size_t) i]) << i;
}
