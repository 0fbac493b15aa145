/*
 * Builds the parameter list the host sees, and runs while the processor's members are still being
 * initialised, because the constructor hands createParameterLayout's result to the parameter tree.
 * The two add helpers take each default from the matching mirror, so parameter and mirror start
 * out equal, and they enter the id in parameterIds, which the constructor later walks to register
 * its listeners. The mirrors and parameterIds must therefore stay declared ahead of the tree in
 * the class.
 */
#include "processor/PluginProcessor.h"

namespace
{
// JUCE's Audio Unit wrapper sorts parameters by this hint first, so a later addition takes a
// higher number to stay behind the existing ones. Changing an existing hint can disturb saved
// automation.
constexpr int parameterVersionHint = 1;
constexpr int infoDumpVersionHint = 2;
// Puts the middle of Drive's travel near 4 dB instead of 9: 0.5 to the power 1 / 0.465 is about
// 0.225, and 0.225 x 18 dB is about 4.05.
constexpr float driveSkew = 0.465f;

bool wrapperHasGainReduction (const juce::String& wrapperText)
{
    // The whole name must match, case aside, so "VST" does not pass as "VST3".
    for (const char* name : { "AAX", "VST3", "AU", "AUv3" })
        if (wrapperText.equalsIgnoreCase (name))
            return true;
    return false;
}
} // namespace

bool PluginProcessor::hasGainReductionParameter() const
{
    // wrapperType sits in the JUCE base class, which is complete before the member initialisers
    // run, so it can already be read while the layout is being built.
    return wrapperHasGainReduction (juce::AudioProcessor::getWrapperTypeDescription (wrapperType));
}

void PluginProcessor::addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                         const juce::String& id,
                                         const juce::String& name,
                                         std::atomic<float>* mirror,
                                         float start,
                                         float end,
                                         float step,
                                         float skew,
                                         valuetext::ToText toText,
                                         valuetext::FromText fromText)
{
    // The listener loops in the constructor and destructor walk this list; a parameter left out of
    // it would never update its mirror.
    parameterIds.add (id);

    // Skipped without a formatter, as for the gain-reduction parameter. It has to precede
    // textOrMirror, whose wrapper then stays outermost.
    if (toText != nullptr && valuetext::stepTextApplies (start, end, step))
        fromText = valuetext::matchStepText (toText, std::move (fromText), start, end, step);

    fromText = valuetext::textOrMirror (std::move (fromText), mirror);

    // The gain-reduction case below replaces this set instead of extending it, so that parameter
    // loses both text functions and shows JUCE's default number text.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withCategory (juce::AudioProcessorParameter::genericParameter)
                          .withStringFromValueFunction (toText)
                          .withValueFromStringFunction (fromText);

    // A value the plug-in reports to the host's meter, not a control.
    if (id == ids::gainReduction)
        attributes = juce::AudioParameterFloatAttributes()
                         .withLabel ({})
                         .withCategory (juce::AudioProcessorParameter::compressorLimiterGainReductionMeter)
                         .withAutomatable (false);

    // The mirror is read unchecked and must not be null. Its initial value is the default: Ceiling
    // starts at -1 dB because mirrors.ceiling does, so a default is changed there, not here.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersionHint },
                                                             name,
                                                             juce::NormalisableRange<float> (start, end, step, skew),
                                                             mirror->load(),
                                                             attributes));
}

void PluginProcessor::addBoolParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                        const juce::String& id,
                                        const juce::String& name,
                                        std::atomic<float>* mirror,
                                        valuetext::ToText toText,
                                        valuetext::FromText fromText)
{
    parameterIds.add (id);

    // The lambdas copy the text functions, since the parameter calls them long after this method
    // has returned.
    auto attributes = juce::AudioParameterBoolAttributes()
                          .withStringFromValueFunction ([toText] (bool on, int maximumLength)
                                                        { return toText (on ? 1.0f : 0.0f, maximumLength); })
                          .withValueFromStringFunction ([toText, fromText] (const juce::String& text)
                                                        { return valuetext::boolValueFromText (text, toText, fromText); });

    // K47 In and K48 In default to on because their mirrors start at 1; the Match switches and
    // Bypass start at 0, off.
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, parameterVersionHint },
                                                            name,
                                                            mirror->load() != 0.0f,
                                                            attributes));
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    using namespace valuetext;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addFloatParameter (layout, ids::gain, "Gain", &mirrors.gain, -12.0f, 12.0f, 0.1f, 1.0f, formatDecibels, parseNumber);
    addFloatParameter (layout, ids::composure, "Composure", &mirrors.composure, 0.0f, 100.0f, 0.1f, 1.0f, formatInteger, parseNumber);
    addFloatParameter (layout, ids::grip, "Grip", &mirrors.grip, 0.0f, 100.0f, 0.1f, 1.0f, formatInteger, parseNumber);
    addFloatParameter (layout, ids::energy, "Energy", &mirrors.energy, 0.0f, 100.0f, 0.1f, 1.0f, formatInteger, parseNumber);
    addFloatParameter (layout, ids::foresight, "Foresight", &mirrors.foresight, 0.0f, 100.0f, 0.1f, 1.0f, formatInteger, parseNumber);
    addFloatParameter (layout, ids::ceiling, "Ceiling", &mirrors.ceiling, -24.0f, 0.0f, 0.1f, 1.0f, formatDecibels, parseNumber);
    addFloatParameter (layout, ids::trim, "Trim", &mirrors.trim, -12.0f, 6.0f, 0.1f, 1.0f, formatDecibels, parseNumber);
    addBoolParameter (layout, ids::match, "Match", &mirrors.match, formatOnOff, parseBoolNumber);
    addFloatParameter (layout, ids::drive, "Drive", &mirrors.drive, 0.0f, 18.0f, 0.1f, driveSkew, formatDriveDecibels, parseNumber);
    // A step of 1 over 0 to 2 leaves three choices: 0, 1 and 2.
    addFloatParameter (layout, ids::flavor, "Flavor", &mirrors.flavor, 0.0f, 2.0f, 1.0f, 1.0f, formatTruncatedInteger, parseNumber);
    addFloatParameter (layout, ids::quorTrim, "Quor Trim", &mirrors.quorTrim, 0.0f, 30.0f, 0.1f, 1.0f, formatQuorTrim, parseMagnitude);
    addBoolParameter (layout, ids::quorMatch, "Quor Match", &mirrors.quorMatch, formatOnOff, parseBoolNumber);
    addBoolParameter (layout, ids::bypass, "Bypass", &mirrors.bypass, formatOnOff, parseBoolNumber);
    addBoolParameter (layout, ids::k47In, "K47 In", &mirrors.k47In, formatInOut, parseBoolNumber);
    addBoolParameter (layout, ids::k48In, "K48 In", &mirrors.k48In, formatInOut, parseBoolNumber);

    if (hasGainReductionParameter())
        addFloatParameter (layout, ids::gainReduction, "Gain Reduction", &mirrors.gainReduction, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, parseNumber);

    // Added directly, so it has no mirror and no entry in parameterIds, and gets no listener.
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::infoDump, infoDumpVersionHint }, "InfoDump", false));

    return layout;
}
