/*
 * Drives SessionState through a minimal processor that owns real parameters but does nothing with
 * audio or host state. The fixture passes the session a set of hooks that write into a log and
 * answer from values a test can set there, so each test can check both the parameters and the
 * calls made to the audio side. Tests feed the session either blocks it saved itself or
 * hand-framed XML. GoogleTest builds a new fixture for each test, so parameters, log and load
 * count start from their defaults.
 */
#include "processor/StateTestSupport.h"

#include "processor/Identifiers.h"
#include "processor/session/SessionState.h"

#include <gtest/gtest.h>

#include <vector>

// The session state over a bare JUCE processor: no audio path, no Key Link, only the hooks.
namespace
{
using statetest::extra;
using statetest::frame;
using statetest::param;
using statetest::stateText;

// Only the parameter tree matters here; the overrides below exist because the base class declares
// them pure virtual.
class BareProcessor : public juce::AudioProcessor
{
public:
    BareProcessor()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          parameters (*this, nullptr, juce::Identifier (ids::stateType), layout())
    {
    }

    // Static because it runs while the parameters member is still being constructed, when no
    // instance state may be relied on.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        // The 0.1 step matters to the tests: the plain values they set, such as 33.0 or 6.5, lie
        // on it and survive the conversion to 0..1 and back.
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ids::grip, 1 }, "Grip", juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 50.0f));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ids::drive, 1 }, "Drive", juce::NormalisableRange<float> (0.0f, 24.0f, 0.1f), 0.0f));
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::match, 1 }, "Match", false));
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::bypass, 1 }, "Bypass", false));
        return l;
    }

    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Left empty because the tests call the session's own save and restore directly, not through
    // the processor.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

/** What the session asked of the audio side. */
struct HookLog
{
    // Two kinds of field are mixed here. linkOn, lag, defaultLag and groupLag are answers the test
    // chooses for the session to read; the others record what the session called, in order for the
    // vectors.
    int jumps = 0, resends = 0;
    std::vector<std::pair<bool, bool>> matchRaised;
    bool linkOn = false;
    std::vector<bool> storedLink;
    int lag = 8, defaultLag = 10, groupLag = 0;
    std::vector<int> groupAsked, restoredLags;
};

// Member order is part of the contract: the session takes a reference to the processor's
// parameters and hooks that write to the log, so both must be constructed before it and destroyed
// after it.
struct SessionFixture : ::testing::Test
{
    BareProcessor processor;
    HookLog log;
    SessionState session { processor.parameters, hooks() };

    SessionState::AudioHooks hooks()
    {
        // The lambdas capture the fixture and look at the log when called, not when created. A
        // test may therefore change or replace the log's contents at any time after the session
        // exists.
        SessionState::AudioHooks h;
        h.jumpSmoothers = [this] { ++log.jumps; };
        h.resendGainReduction = [this] { ++log.resends; };
        h.raiseMatchUnavailable = [this] (bool borea, bool quor) { log.matchRaised.emplace_back (borea, quor); };
        h.isLinkOn = [this] { return log.linkOn; };
        h.storeLinkState = [this] (bool on) { log.storedLink.push_back (on); };
        h.linkLag = [this] { return log.lag; };
        h.defaultLinkLag = [this] { return log.defaultLag; };
        h.groupLinkLag = [this] (int minimum)
        {
            log.groupAsked.push_back (minimum);
            // Mimics a group that never answers below the requested minimum: asked for 12 with a
            // group lag of 20 it gives 20, asked for 30 it gives 30.
            return juce::jmax (minimum, log.groupLag);
        };
        h.restoreLinkLag = [this] (int blocks) { log.restoredLags.push_back (blocks); };
        return h;
    }

    void set (const juce::String& id, float plain)
    {
        // Parameters are stored as 0..1, so the plain value is converted first: Drive 6.5 in a
        // range of 0 to 24 becomes about 0.27. The id must exist in the layout, as the pointer is
        // used unchecked.
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    float plain (const juce::String& id)
    {
        auto* p = processor.parameters.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        session.getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { session.setStateInformation (block.getData(), (int) block.getSize()); }
};

TEST_F (SessionFixture, SavesAndRestoresWithNoProcessorAroundIt)
{
    // Every value set here differs from its default, so a save that wrote defaults would be
    // noticed.
    set (ids::grip, 33.0f);
    set (ids::drive, 6.5f);
    set (ids::match, 1.0f);
    session.setCurrentPresetWithTime (juce::File ("/outside/the/bank/Warm.K4748Preset"), "Warm", 77);
    log.lag = 12;

    const auto block = save();
    const auto xml = statetest::unframe (block);
    // An assertion that ends the test, since the lines after it dereference the pointer.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute (ids::loadedNameKey), "Warm");
    EXPECT_EQ (xml->getStringAttribute (ids::loadedPathKey), "") << "a file outside the bank has no key";
    EXPECT_EQ (xml->getIntAttribute (ids::formatKey), 1);
    EXPECT_EQ (xml->getIntAttribute (ids::versionCodeKey), 65538);

    // Looking up an id that was not saved yields an empty string, so the checks below fail for a
    // missing element as well as for a wrong value.
    std::map<juce::String, juce::String> params, extras;
    for (auto* child : xml->getChildIterator())
    {
        if (child->hasTagName (ids::parameterElement))
            params[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
        if (child->hasTagName (ids::extraElement))
            extras[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
    }
    EXPECT_EQ (params[ids::match], "0") << "Match is never saved on";
    EXPECT_EQ (extras[ids::linkLagKey], "12");
    EXPECT_TRUE (xml->getChildByName (ids::baselineElement) != nullptr);

    // Moves the live values away from the saved ones; otherwise the restore could do nothing and
    // still pass. Match is still on at this point, so its later value of 0 must come from the
    // restore.
    set (ids::grip, 70.0f);
    set (ids::drive, 0.0f);
    restore (block);

    EXPECT_FLOAT_EQ (plain (ids::grip), 33.0f);
    EXPECT_FLOAT_EQ (plain (ids::drive), 6.5f);
    EXPECT_FLOAT_EQ (plain (ids::match), 0.0f);
    EXPECT_EQ (session.getCurrentPresetName(), "Warm");
    EXPECT_EQ (session.getCurrentPresetPath(), "") << "a restore without a bank key loads no file";
    EXPECT_EQ (session.getStateLoadCount(), 1);
    EXPECT_EQ (log.jumps, 2) << "the smoothers jump before and after the replacement";
    EXPECT_EQ (log.resends, 1);

    // The saved state had no link switch: the live one is written in, nothing else changes.
    EXPECT_TRUE (log.storedLink.empty());
    // The block does hold a link lag of 12, yet without a link switch beside it the lag is not
    // handed to the audio side either.
    EXPECT_TRUE (log.restoredLags.empty());
    // The "0" comes from the isLinkOn hook, which answers false by default in the log.
    EXPECT_EQ (session.readExtra (ids::extraElement, ids::linkStateKey).toString(), "0");
}

TEST_F (SessionFixture, RestoredLinkLagIsClampedThenGroupedOnlyWhenLinked)
{
    // One row is a saved switch and lag, the two answers the hooks give, and the values the
    // session must then hand back.
    struct Case
    {
        std::string on, lag;
        int defaultLag, groupLag;
        bool stored;
        int restored;
    };
    // The saved lag is first held between the default lag and 64: 3 becomes 10, 100 becomes 64 and
    // 12 stays. Only with the switch on is the group then asked, so 12 rises to 20 while 30 stays.
    // The group lag of 40 in the first row would show up as 40 if an unlinked restore asked the
    // group.
    const Case cases[] = {
        { "0", "12", 10, 40, false, 12 }, // unlinked: no group asked
        { "0", "100", 10, 0, false, 64 }, // capped
        { "0", "3", 10, 0, false, 10 },   // below the minimum
        { "1", "12", 8, 20, true, 20 },   // linked: the group's larger lag
        { "1", "30", 8, 20, true, 30 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.on + " lag " + c.lag);
        // Clears the calls of the previous row, since all rows share one session and the counts
        // below are per restore.
        log = {};
        log.defaultLag = c.defaultLag;
        log.groupLag = c.groupLag;
        restore (frame (stateText ("", extra (ids::linkStateKey.toStdString(), c.on) + extra (ids::linkLagKey.toStdString(), c.lag))));

        // Exactly one call is required before its element is read; an empty vector would otherwise
        // be indexed.
        ASSERT_EQ (log.storedLink.size(), 1u);
        EXPECT_EQ (log.storedLink[0], c.stored);
        EXPECT_EQ (log.groupAsked.empty(), ! c.stored);
        ASSERT_EQ (log.restoredLags.size(), 1u);
        EXPECT_EQ (log.restoredLags[0], c.restored);
    }
}

TEST_F (SessionFixture, PresetLoadWhileMatchIsOnRaisesItsUnavailableFlag)
{
    // Match must be on before the preset arrives, because the live switch is the condition under
    // test.
    set (ids::match, 1.0f);

    k4748p::ValueRecord record;
    record.values[ids::grip] = 20.0f;
    record.values[ids::match] = 1.0f; // never applied
    session.applyPresetValues (record);

    ASSERT_EQ (log.matchRaised.size(), 1u);
    // The pair holds the hook's two arguments in order, so only the first flag is raised.
    EXPECT_EQ (log.matchRaised[0], std::make_pair (true, false));
    EXPECT_EQ (log.jumps, 2);
    EXPECT_FLOAT_EQ (plain (ids::grip), 20.0f);
    EXPECT_FLOAT_EQ (plain (ids::match), 1.0f) << "the Match switch itself is left to the editor";
}

TEST_F (SessionFixture, UnreadableStateReachesNoHook)
{
    // The framing and XML are valid and only the root name differs from the expected one, so the
    // refusal has to come from that name. The second call covers a state of zero bytes behind a
    // valid pointer.
    restore (frame (stateText ("", param (ids::grip.toStdString(), "10"), "Other")));
    const char nothing = 0;
    session.setStateInformation (&nothing, 0);

    EXPECT_EQ (log.jumps, 0);
    EXPECT_EQ (log.resends, 0);
    EXPECT_TRUE (log.storedLink.empty());
    EXPECT_EQ (session.getStateLoadCount(), 0);
    // Grip stays at its layout default of 50 and not the 10 carried by the refused document.
    EXPECT_FLOAT_EQ (plain (ids::grip), 50.0f);
}
} // namespace
