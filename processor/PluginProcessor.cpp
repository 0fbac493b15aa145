/*
 * Sets up and tears down the processor and carries parameter changes from the host to the engine.
 * The parameter tree calls parameterChanged, which finds the mirror for the id and writes the
 * plain value there; the smoother bank is bound to those mirrors, so parameter values reach it
 * without a lock. The two Match switches take a longer way through the loudness meters, which can
 * refuse them. The remaining methods are small queries over mirrors and published meter values,
 * read with relaxed loads.
 */
#include "processor/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include "platform/Platform.h"
#include "processor/ChannelLayouts.h"
#include "processor/StartupMigrations.h"

#include <cmath>

namespace
{
// The editor shows audio as running until this long after a block's expected end.
constexpr double audioRunningWindowMs = 250.0;
} // namespace

//==============================================================================
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier (ids::stateType), createParameterLayout())
{
    // Before anything reads the settings, once per process.
    startup::runOncePerProcessSteps();

    // The layout adds Bypass in every wrapper, so this is not null; getBypassParameter hands it to
    // the host.
    bypassParameter = parameters.getParameter (ids::bypass);

    // Registered before the startup preset is applied further down, so that the values it loads
    // reach the mirrors. Gain reduction is left out because it flows from the engine to the host
    // and has no entry in mirrorFor.
    for (const auto& id : parameterIds)
        if (id != ids::gainReduction)
            parameters.addParameterListener (id, this);

    {
        // Slot order of the smoother bank.
        const std::pair<const juce::String*, const std::atomic<float>*> slots[k4748dsp::ParamSmootherBank::numSlots] = {
            {&ids::gain, &mirrors.gain},
            {&ids::trim, &mirrors.trim},
            {&ids::composure, &mirrors.composure},
            {&ids::grip, &mirrors.grip},
            {&ids::energy, &mirrors.energy},
            {&ids::foresight, &mirrors.foresight},
            {&ids::ceiling, &mirrors.ceiling},
            {&ids::drive, &mirrors.drive},
            {&ids::quorTrim, &mirrors.quorTrim},
        };
        // Each slot keeps the address of a mirror, not a copy of its value. The mirrors are
        // declared before the engine, so they outlive the bank that points at them.
        for (int slot = 0; slot < k4748dsp::ParamSmootherBank::numSlots; ++slot)
            if (auto* p = parameters.getParameter (*slots[slot].first))
                engine.getSmootherBank().bind (slot, slots[slot].second, p->getNormalisableRange());
    }

    versionText = ids::versionText;
    wrapperName = juce::AudioProcessor::getWrapperTypeDescription (wrapperType);
    osName = juce::SystemStats::getOperatingSystemName();

    {
        // Both conditions must hold: one of these hosts running another plug-in format leaves the
        // flag false.
        const juce::PluginHostType host;
        offlineLookaheadHost =
            wrapperType == wrapperType_VST3 && (host.isAbletonLive() || host.isReaper() || host.isCubase() || host.isNuendo());
    }

    // The bank's Default: written when there is none, then loaded, except in AAX,
    // where the editor loads it when it first opens on a fresh state.
    bootstrapDefaultPreset();
    if (wrapperType != wrapperType_AAX)
        applyStartupDefault();

    // Capturing this is sound because the extension is a member and is destroyed with the
    // processor.
    grExtension.liveReduction = [this] { return currentHostGainReduction(); };

    // Only a starting value: the host's wrapper can choose single precision before it prepares the
    // processor, and both processBlock overloads exist.
    setProcessingPrecision (doublePrecision);
    setLatencySamples (baseLatencySamples);
    engine.setGainReductionSink (this);

    // Key Link: the first free slot, claimed once the startup state is in.
    engine.getKeyLink().setAaxLatencyLimit (wrapperType == wrapperType_AAX);
    engine.getKeyLink().claimSlot();
}

PluginProcessor::~PluginProcessor()
{
    // The timer reads the link slot, the meters and the parameters: it stops before any of them goes.
    stopProcessorTimer();

    engine.getKeyLink().releaseSlot();

    // Includes the gain-reduction id, which was never registered; removing an absent listener does
    // nothing.
    for (const auto& id : parameterIds)
        parameters.removeParameterListener (id, this);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return channellayouts::isAcceptedLayout (layouts.getMainInputChannelSet(), layouts.getMainOutputChannelSet());
}

juce::String PluginProcessor::getLayoutName() const
{
    const auto* input = getBus (true, 0);
    if (input == nullptr)
        return "-";

    const auto set = input->getCurrentLayout();
    // The LFE count comes from a role map built for this set on the spot, so the answer does not
    // depend on the engine having been prepared.
    return channellayouts::layoutName (set, (int) k4748dsp::ChannelRoleMap::fromLayout (set).lfeChannels.size());
}

//==============================================================================
bool PluginProcessor::isBoreaEngaged() const noexcept
{
    // Bypass overrides the engine's own In switch. The two loads are independent, so a poll during
    // a change may pair an old value with a new one.
    return ! (mirrors.bypass.load (std::memory_order_relaxed) > 0.5f) && mirrors.k47In.load (std::memory_order_relaxed) > 0.5f;
}

bool PluginProcessor::isQuorEngaged() const noexcept
{
    return ! (mirrors.bypass.load (std::memory_order_relaxed) > 0.5f) && mirrors.k48In.load (std::memory_order_relaxed) > 0.5f;
}

bool PluginProcessor::isAudioRunning() const noexcept
{
    // With a published time of 1000 ms this is true at 1249 and false at 1250. A published time
    // still ahead gives a negative difference and also counts as running.
    return platform::highResolutionMillis() - load (meters().clockPublishedMs) < audioRunningWindowMs;
}

float PluginProcessor::boreaMatchDrift() const noexcept
{
    constexpr float limit = 18.0f;
    const auto& meterBank = engine.getMeterBank();
    const float in = meterBank.getInputIntegrated();
    const float out = meterBank.getIntegrated();
    // The comparisons are negated so that a NaN loudness also takes this exit; a plain "in <=
    // -140" would let it through.
    if (meterBank.getInputGatedCount() < 1 || meterBank.getOutputGatedCount() < 1 || ! (in > -140.0f) || ! (out > -140.0f))
        return std::numeric_limits<float>::quiet_NaN();

    const float d = in - out;
    // Catches an infinite loudness, which passes the test above.
    if (! std::isfinite (d))
        return std::numeric_limits<float>::quiet_NaN();
    // Only a drop is reported. In -20 and out -14 give d = -6 and a result of about -5.8; in -14
    // and out -20 give +6, which becomes 0. The result never goes below -18.
    return juce::jmin (0.0f, limit * std::tanh (d / limit));
}

//==============================================================================
std::atomic<float>* PluginProcessor::mirrorFor (const juce::String& id) noexcept
{
    // Listened ids in creation order; the first equal id decides.
    if (id == ids::gain)
        return &mirrors.gain;
    if (id == ids::composure)
        return &mirrors.composure;
    if (id == ids::grip)
        return &mirrors.grip;
    if (id == ids::energy)
        return &mirrors.energy;
    if (id == ids::foresight)
        return &mirrors.foresight;
    if (id == ids::ceiling)
        return &mirrors.ceiling;
    if (id == ids::trim)
        return &mirrors.trim;
    // parameterChanged recognises both Match switches by the address returned here, not by their
    // ids.
    if (id == ids::match)
        return &mirrors.match;
    if (id == ids::drive)
        return &mirrors.drive;
    if (id == ids::flavor)
        return &mirrors.flavor;
    if (id == ids::quorTrim)
        return &mirrors.quorTrim;
    if (id == ids::quorMatch)
        return &mirrors.quorMatch;
    if (id == ids::bypass)
        return &mirrors.bypass;
    if (id == ids::k47In)
        return &mirrors.k47In;
    if (id == ids::k48In)
        return &mirrors.k48In;
    // Gain reduction, InfoDump and unknown ids end here, and parameterChanged then ignores the
    // change.
    return nullptr;
}

void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // JUCE may call this on whichever thread changed the parameter, the audio thread included.
    // newValue is in the parameter's own units, such as -1 for a -1 dB ceiling, not 0 to 1.
    auto* mirror = mirrorFor (parameterID);
    if (mirror == nullptr)
        return;

    // A Match engages only on a measured loudness difference; the meter's values are
    // written before the mirror, so the audio thread that sees it on sees them too.
    auto& meterBank = engine.getMeterBank();
    auto& readoutMeter = engine.getReadoutMeter();
    if (mirror == &mirrors.match)
    {
        if (! (newValue > 0.5f))
        {
            meterBank.resetMatch();
            mirror->exchange (0.0f);
        }
        else if (meterBank.computeMatch())
        {
            // The exchange uses the default, strongest memory order. A relaxed store could let the
            // 1 become visible ahead of the meter's values.
            mirror->exchange (1.0f);
        }
        else
        {
            // The parameter itself is not switched back here, so it can read on while the mirror
            // reads off. Code that needs to know whether Match is applied has to read the mirror.
            mirror->exchange (0.0f);
            meterBank.setMatchUnavailable();
        }
        // Falling through would write newValue over the 0 of a refused Match.
        return;
    }

    // The same sequence as for Match, against the readout meter instead of the meter bank.
    if (mirror == &mirrors.quorMatch)
    {
        if (! (newValue > 0.5f))
        {
            readoutMeter.resetMatch();
            mirror->exchange (0.0f);
        }
        else if (readoutMeter.computeMatch())
        {
            mirror->exchange (1.0f);
        }
        else
        {
            mirror->exchange (0.0f);
            readoutMeter.setMatchUnavailable();
        }
        return;
    }

    mirror->exchange (newValue);
}

bool PluginProcessor::setMeterReference51 (bool on)
{
    auto& published = engine.getPublished();
    // Switching on without permission stores false and returns false; switching off always
    // succeeds.
    const bool stored = on && published.meterRef51Allowed.load (std::memory_order_relaxed);
    published.meterRef51.store (stored, std::memory_order_relaxed);
    // Saves the outcome, not the request, so the extra state agrees with the published flag.
    setExtraValue (stored, ids::meterRef51Key, ids::extraElement);
    return stored == on;
}

//==============================================================================
PluginProcessor::Readouts PluginProcessor::getReadouts() const noexcept
{
    // Each field is loaded on its own, so one set may mix two publications; valid does not order
    // the others.
    const auto& published = meters().readouts;
    Readouts r;
    r.inputPeak = load (published.inputPeak);
    r.clipDepth = load (published.clipDepth);
    r.dialPeak = load (published.dialPeak);
    r.dialClipDepth = load (published.dialClipDepth);
    r.clipPercent = load (published.clipPercent);
    r.truePeak = load (published.truePeak);
    r.truePeakMax = load (published.truePeakMax);
    r.integrated = load (published.integrated);
    r.range = load (published.range);
    r.lfePeak = load (published.lfePeak);
    r.clipBalanceFront = load (published.clipBalanceFront);
    r.clipBalanceSurround = load (published.clipBalanceSurround);
    r.clipBalanceHeight = load (published.clipBalanceHeight);
    r.valid = load (published.valid);
    return r;
}

//==============================================================================
juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    // The caller takes ownership and deletes the editor.
    return new PluginEditor (*this);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's wrapper sets the type for the next processor before calling this. One constructed
    // directly, as in a test, has an undefined wrapperType and so no gain-reduction parameter.
    return new PluginProcessor();
}
