/*
 * Looks up the gain reduction interface through the processor's VST3 hooks and checks which
 * queries are refused, then checks the sign and range of the value that the interface reports.
 */
#include "support/ProcessorFixtures.h"

#include <gtest/gtest.h>

// Silences these warnings for the SDK header alone, so they stay active for the code below.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/base/ipluginbase.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

TEST (HostGainReductionExtension, AnswersOnlyItsOwnInterface)
{
    auto processor = testsupport::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto* extensions = dynamic_cast<juce::VST3ClientExtensions*> (processor.get());
    ASSERT_NE (extensions, nullptr);

    void* obj = reinterpret_cast<void*> (0x1);
    ASSERT_EQ (extensions->queryIEditController (Presonus::IGainReductionInfo_iid, &obj), Steinberg::kResultOk);
    auto* info = static_cast<Presonus::IGainReductionInfo*> (obj);
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getGainReductionValueInDb(), 0.0);

    // The interface also answers for itself and for FUnknown.
    void* again = nullptr;
    EXPECT_EQ (info->queryInterface (Steinberg::FUnknown_iid, &again), Steinberg::kResultOk);
    EXPECT_EQ (again, static_cast<void*> (info));

    // FUnknown is refused here although the object itself answers it: this hook offers the gain
    // reduction interface and nothing else.
    for (const auto* other : { Steinberg::FUnknown_iid, Steinberg::IPluginBase_iid })
    {
        // Starting from a non-null marker shows that a refusal really clears the pointer.
        obj = reinterpret_cast<void*> (0x1);
        EXPECT_EQ (extensions->queryIEditController (other, &obj), Steinberg::kNoInterface);
        EXPECT_EQ (obj, nullptr);
    }

    obj = reinterpret_cast<void*> (0x1);
    EXPECT_EQ (extensions->queryIAudioProcessor (Presonus::IGainReductionInfo_iid, &obj), Steinberg::kNoInterface);
    EXPECT_EQ (obj, nullptr);
}

TEST (HostGainReductionExtension, ReportsReductionAsNegativeDecibels)
{
    HostGainReductionExtension extension;
    struct Case
    {
        float stored;
        double reported;
    };
    // The last row guards the sign: plain negation would turn a stored -3 into +3, but 0 is
    // expected.
    const Case cases[] = { { 0.0f, 0.0 }, { 6.5f, -6.5 }, { 35.0f, -35.0 }, { -3.0f, 0.0 } };
    for (const auto& c : cases)
    {
        extension.setGainReductionDb (c.stored);
        EXPECT_EQ (extension.getGainReductionValueInDb(), c.reported) << c.stored;
    }
}
