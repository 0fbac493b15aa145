/*
 * Checks which speaker layouts the plug-in accepts and what it calls them. One table of cases
 * serves twice: directly against the channellayouts functions, and again through setBusesLayout on
 * a processor. The processor test walks all rows on a single instance, so a refused row meets the
 * layout that the last accepted row left in place.
 */
#include "processor/ChannelLayouts.h"
#include "support/ProcessorFixtures.h"

#include <gtest/gtest.h>

namespace
{
using CT = juce::AudioChannelSet::ChannelType;
using Set = juce::AudioChannelSet;

// A channel set keeps no order, so centre, right, left gives the same set as left, right, centre.
Set setOf (std::initializer_list<CT> types)
{
    Set s;
    for (auto t : types)
        s.addChannel (t);
    return s;
}

// Both variants have 16 channels, either 15 discrete ones plus LFE or 16 discrete ones. Only the
// LFE differs, and in the table it decides between 9.1.6 and refusal.
Set sixteenWith (bool lfe)
{
    auto s = Set::discreteChannels (lfe ? 15 : 16);
    if (lfe)
        s.addChannel (CT::LFE);
    return s;
}

juce::AudioProcessor::BusesLayout layoutOf (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// The name is compared only for accepted rows, so refused rows leave it empty.
struct LayoutCase
{
    const char* label;
    Set set;
    bool accepted;
    const char* name;
};

// Several refused rows have as many channels as an accepted one: left alone has 1 like mono, and
// 5.1 with side surrounds has 6 like 5.1. Matching by channel count alone would therefore fail.
std::vector<LayoutCase> layoutCases()
{
    return {
        { "mono", Set::mono(), true, "MONO" },
        { "stereo", Set::stereo(), true, "STEREO" },
        { "LCR", Set::createLCR(), true, "LCR" },
        { "LCR in another order", setOf ({ CT::centre, CT::right, CT::left }), true, "LCR" },
        { "quad", Set::quadraphonic(), true, "QUAD" },
        { "5.1", Set::create5point1(), true, "5.1" },
        { "7.1", Set::create7point1(), true, "7.1" },
        { "5.1.2", Set::create5point1point2(), true, "5.1.2" },
        { "5.1.4", Set::create5point1point4(), true, "5.1.4" },
        { "7.1.2", Set::create7point1point2(), true, "7.1.2" },
        { "7.1.4", Set::create7point1point4(), true, "7.1.4" },
        { "9.1.6", Set::create9point1point6(), true, "9.1.6" },
        { "16 discrete with LFE", sixteenWith (true), true, "9.1.6" },
        { "16 discrete without LFE", sixteenWith (false), false, "" },
        { "left alone", setOf ({ CT::left }), false, "" },
        { "5.1 with side surrounds", setOf ({ CT::left, CT::right, CT::centre, CT::LFE, CT::leftSurroundSide, CT::rightSurroundSide }), false, "" },
        { "5.0", Set::create5point0(), false, "" },
        { "7.1 SDDS", Set::create7point1SDDS(), false, "" },
        { "6.1", Set::create6point1(), false, "" },
        { "empty", Set::disabled(), false, "" },
    };
}
} // namespace

TEST (ChannelLayouts, AcceptanceAndNamesOfEveryRow)
{
    for (const auto& c : layoutCases())
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (channellayouts::isAcceptedLayout (c.set, c.set), c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ (channellayouts::layoutName (c.set, 0), c.name);
        }
    }
}

TEST (ChannelLayouts, InputAndOutputMustBeEqual)
{
    EXPECT_FALSE (channellayouts::isAcceptedLayout (Set::stereo(), Set::create5point1()));
    EXPECT_FALSE (channellayouts::isAcceptedLayout (Set::mono(), Set::stereo()));
    EXPECT_FALSE (channellayouts::isAcceptedLayout (Set::disabled(), Set::stereo()));
}

TEST (ChannelLayouts, NamesOfUnlistedSets)
{
    EXPECT_EQ (channellayouts::layoutName (Set::disabled(), 0), "-");
    const auto sixOther = setOf ({ CT::left, CT::right, CT::centre, CT::LFE, CT::leftSurroundSide, CT::rightSurroundSide });
    // An unlisted set carries its channel count in brackets, which keeps this side-surround
    // variant apart from the listed 5.1.
    EXPECT_EQ (channellayouts::layoutName (sixOther, 1), "5.1 (6ch)");
    EXPECT_EQ (channellayouts::layoutName (Set::create5point0(), 0), "5.0 (5ch)");
}

TEST (ChannelLayouts, TheProcessorTakesAcceptedLayoutsAndKeepsItsOwnOnRefusal)
{
    auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (processor->getLayoutName(), "STEREO");

    for (const auto& c : layoutCases())
    {
        SCOPED_TRACE (c.label);
        // Taken anew for each row, because accepted rows change the layout that a refusal has to
        // preserve.
        const auto before = processor->getBusesLayout();
        const bool taken = processor->setBusesLayout (layoutOf (c.set, c.set));
        EXPECT_EQ (taken, c.accepted);

        if (c.accepted)
        {
            EXPECT_EQ (processor->getMainBusNumInputChannels(), c.set.size());
            EXPECT_EQ (processor->getLayoutName(), c.name);
        }
        else
        {
            EXPECT_TRUE (processor->getBusesLayout() == before);
        }
    }

    // The table leaves some other layout behind, so stereo is set first. If that failed, the name
    // check after the refusal would mean nothing.
    ASSERT_TRUE (processor->setBusesLayout (layoutOf (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (processor->setBusesLayout (layoutOf (Set::stereo(), Set::create5point1())));
    EXPECT_EQ (processor->getLayoutName(), "STEREO");
}
