#pragma once

#include "platform/Platform.h"

#include <juce_core/juce_core.h>

namespace k4748p
{
/** True for an existing regular file: never a folder, FIFO, socket or device. */
inline bool isRegularFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return false;
    const auto attributes = platform::getFileAttributes (file);
    return attributes.exists && attributes.isRegularFile;
}
} // namespace k4748p
