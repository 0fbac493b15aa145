#pragma once

#include "processor/PluginProcessor.h"
#include "support/DefaultPresetTestLock.h"

#include <memory>

namespace testsupport
{
/** A processor built as the named wrapper would build it. */
inline std::unique_ptr<PluginProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper)
{
    // A new processor writes the bank's Default when there is none.
    const juce::InterProcessLock::ScopedLockType defaultLock (defaultPresetTestLock());
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

inline juce::RangedAudioParameter& parameter (PluginProcessor& processor, const juce::String& id)
{
    auto* p = processor.getParameterState().getParameter (id);
    jassert (p != nullptr);
    return *p;
}

/** Sets a parameter's plain value as a host would, through its normalised value. */
inline void setPlain (PluginProcessor& processor, const juce::String& id, float plain)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (plain));
}

} // namespace testsupport
