#pragma once

#include "store/ValueRecord.h"

/** The settings from just before the last preset load, for one go-back. */
struct GoBackPoint
{
    bool hasPoint = false;
    k4748p::ValueRecord record;
    juce::String name;
    juce::String path;
    juce::int64 time = 0;

    void clear() { *this = GoBackPoint(); }
};
