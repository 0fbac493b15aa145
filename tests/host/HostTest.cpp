#include "HostKit.h"

#include <gtest/gtest.h>

TEST (HostTest, Loads)
{
    juce::String error;
    auto plugin = hostkit::loadPlugin (TIDEWELL_VST3_BUNDLE_PATH, 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (plugin->getName(), "K4748 Tidewell");
}
