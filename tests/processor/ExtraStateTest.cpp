#include "support/ProcessorFixtures.h"

#include <gtest/gtest.h>

using testsupport::makeProcessor;

TEST (ExtraState, WriteReadAndCaseInsensitiveIds)
{
    // Elsewhere the start-up Default has already written the strip's range.
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    EXPECT_EQ (processor->getExtraValue ("nv_k47_grstrip_maxrange"), "");
    EXPECT_EQ (processor->readExtra ("EXTRA", "nv_k47_grstrip_maxrange").toString(), "-1");

    processor->setExtraValue (-8, "nv_k47_grstrip_maxrange", "EXTRA");
    EXPECT_EQ (processor->getExtraValue ("NV_K47_GRSTRIP_MAXRANGE"), "-8");
    EXPECT_EQ ((int) processor->readExtra ("EXTRA", "nv_k47_grstrip_maxrange"), -8);

    // A second write replaces the value instead of adding an entry.
    processor->setExtraValue (-12, "NV_k47_grstrip_maxrange", "EXTRA");
    int entries = 0;
    for (const auto& child : processor->getParameterState().state)
        if (child.hasType ("EXTRA"))
            ++entries;
    EXPECT_EQ (entries, 1);
    EXPECT_EQ (processor->getExtraValue ("nv_k47_grstrip_maxrange"), "-12");

    // Another type with the same id is another entry.
    EXPECT_EQ (processor->readExtra ("OTHER", "nv_k47_grstrip_maxrange").toString(), "-1");
}

TEST (ExtraState, MeterReferenceNeedsALayoutThatAllowsIt)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // Stereo permits no 5.1 reference.
    EXPECT_FALSE (processor->setMeterReference51 (true));
    EXPECT_FALSE (processor->isMeterReference51());
    EXPECT_EQ (processor->getExtraValue ("nv_k47_meterref_5_1"), "0");

    EXPECT_TRUE (processor->setMeterReference51 (false));
    EXPECT_FALSE (processor->isMeterReference51());
}
