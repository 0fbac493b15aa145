/*
 * Defines the case list and renders a case by feeding generated audio, block by block, through one
 * hosted plug-in instance or two linked ones. Moving parameters are set between blocks, so the
 * block size decides when a change lands. The instances work in place on their own programme
 * buffers, which are finally stacked into one multichannel result.
 */
#include "RenderCases.h"

#include "TestSignal.h"
#include "processor/Identifiers.h"

#include <map>

namespace compare
{
namespace
{
// Settings that keep both engines working on the programme.
juce::StringPairArray working (int flavour)
{
    // Every case starts from these values; a later set on the same key replaces its value.
    juce::StringPairArray p;
    p.set (ids::gain, "6");
    p.set (ids::drive, "9");
    p.set (ids::ceiling, "-1");
    p.set (ids::flavor, juce::String (flavour));
    return p;
}

Case flavourCase (const juce::String& layout, int channels, int blockSize, double seconds, int flavour)
{
    Case c;
    c.name = layout + "-flavour-" + juce::String (flavour);
    c.channels = channels;
    c.blockSize = blockSize;
    c.seconds = seconds;
    c.parameters = working (flavour);
    return c;
}

// Fields left alone keep the Case defaults: stereo, 48 kHz, blocks of 512, 8 s, not realtime.
std::vector<Case> makeCases()
{
    std::vector<Case> cases;
    for (int flavour = 0; flavour < 3; ++flavour)
        cases.push_back (flavourCase ("stereo", 2, 512, 8.0, flavour));
    for (int flavour = 0; flavour < 3; ++flavour)
        cases.push_back (flavourCase ("9.1.6", 16, 256, 6.0, flavour));

    Case link;
    link.name = "key-link-two-instances";
    link.seconds = 10.0;
    link.parameters = working (1);
    // Two stereo instances make a four-channel result.
    link.keyLink = true;
    cases.push_back (link);

    Case bypass;
    bypass.name = "bypass";
    bypass.parameters = working (2);
    bypass.parameters.set (ids::bypass, "1");
    cases.push_back (bypass);

    Case switching;
    switching.name = "bypass-switching";
    switching.parameters = working (2);
    // Steps land on the next block start: 2.0 s is sample 96000, or 187.5 blocks, so bypass goes
    // on at block 188, sample 96256.
    switching.automation = {{ids::bypass, 1, 1, 2.0, 2.0}, {ids::bypass, 0, 0, 4.5, 4.5}};
    cases.push_back (switching);

    Case automation;
    automation.name = "automation";
    automation.blockSize = 256;
    automation.parameters = working (0);
    // The three ramps overlap from 2 to 4 s, and the first ceiling and flavor steps fall inside
    // that stretch.
    automation.automation = {{ids::gain, -6, 9, 0.5, 4.0},
                             {ids::drive, 0, 15, 1.0, 5.0},
                             {ids::composure, 20, 80, 2.0, 6.0},
                             {ids::ceiling, -6, -6, 3.0, 3.0},
                             {ids::ceiling, -1, -1, 6.0, 6.0},
                             {ids::flavor, 2, 2, 3.5, 3.5},
                             {ids::k48In, 0, 0, 5.5, 5.5},
                             {ids::k48In, 1, 1, 6.5, 6.5}};
    cases.push_back (automation);

    Case preRoll;
    preRoll.name = "pre-roll";
    // Move times would still count from the first rendered sample, not from this start time.
    preRoll.startSeconds = -2.0;
    preRoll.parameters = working (1);
    cases.push_back (preRoll);

    // Left out of the quick set: a realtime render that stalls for a third of a second resets the chain.
    Case realtime;
    realtime.name = "realtime-44k1-odd-blocks";
    realtime.sampleRate = 44100.0;
    realtime.blockSize = 333;
    realtime.realtime = true;
    realtime.parameters = working (0);
    realtime.inQuickSet = false;
    cases.push_back (realtime);

    return cases;
}

// Expects t at or after the start, which apply ensures. A gain move from -6 to 9 over 0.5 to 4.0 s
// gives 1.5 at 2.25 s.
double valueAt (const Move& m, double t)
{
    // Returning the end value itself keeps a finished move exactly constant, so apply stops
    // sending it.
    if (t >= m.endSeconds || m.endSeconds <= m.startSeconds)
        return m.to;
    return m.from + (m.to - m.from) * (t - m.startSeconds) / (m.endSeconds - m.startSeconds);
}

/** Sets, between blocks, every moving parameter whose value changed since the last block. */
class Automation
{
public:
    explicit Automation (const std::vector<Move>& movesIn) : moves (movesIn) {}

    // False as soon as an instance refuses a parameter, which ends the render.
    bool apply (double t, const std::vector<render::HostedPlugin*>& instances)
    {
        std::map<juce::String, double> now;
        // A later entry overwrites an earlier one for the same parameter, so its moves must be
        // listed by start time. A parameter whose moves have not started is left untouched.
        for (const auto& m : moves)
            if (m.startSeconds <= t)
                now[m.parameterId] = valueAt (m, t);

        for (const auto& [id, value] : now)
        {
            if (auto it = last.find (id); it != last.end() && it->second == value)
                continue;
            last[id] = value;
            for (auto* instance : instances)
                if (! instance->setPlainValue (id, value))
                    return false;
        }
        return true;
    }

private:
    // A reference, so the case's list must outlive this object.
    const std::vector<Move>& moves;
    std::map<juce::String, double> last;
};
} // namespace

const std::vector<Case>& allCases()
{
    static const std::vector<Case> cases = makeCases();
    return cases;
}

Case scaled (const Case& c, double factor)
{
    // The name stays the same, so quick and full renders into one folder overwrite each other.
    // Block size and sample rate are not scaled.
    auto s = c;
    s.seconds *= factor;
    if (s.startSeconds)
        *s.startSeconds *= factor;
    for (auto& m : s.automation)
    {
        m.startSeconds *= factor;
        m.endSeconds *= factor;
    }
    return s;
}

std::optional<Render> renderCase (const Case& c, const juce::String& bundlePath, juce::String& error)
{
    const int samples = (int) std::lround (c.seconds * c.sampleRate);
    // The seeds give the instances different tones and noise: the first channel has 66 Hz with
    // seed 1 and 77 Hz with seed 2.
    std::vector<juce::AudioBuffer<float>> programmes{makeProgramme (c.channels, samples, c.sampleRate, 1, 0.0)};
    if (c.keyLink)
        programmes.push_back (makeProgramme (c.channels, samples, c.sampleRate, 2, c.partnerLevelDb));

    render::Setup setup;
    setup.bundlePath = bundlePath;
    setup.sampleRate = c.sampleRate;
    setup.blockSize = c.blockSize;
    setup.channels = c.channels;
    setup.realtime = c.realtime;
    setup.startSeconds = c.startSeconds;
    setup.parameters = c.parameters;
    setup.keyLink = c.keyLink;

    // Both instances live in this process, so they meet on the bundle's link bus as in one host.
    std::vector<std::unique_ptr<render::HostedPlugin>> owned;
    // These pointers stay valid while owned grows, since only the unique_ptrs move.
    std::vector<render::HostedPlugin*> instances;
    for (size_t i = 0; i < programmes.size(); ++i)
    {
        owned.push_back (render::HostedPlugin::create (setup, error));
        if (owned.back() == nullptr)
            return std::nullopt;
        instances.push_back (owned.back().get());
    }

    Automation automation (c.automation);
    for (int start = 0; start < samples; start += c.blockSize)
    {
        // Comes before process so that new values hold from the block's first sample.
        if (! automation.apply (start / c.sampleRate, instances))
        {
            error = "A moving parameter is unknown to the plug-in";
            return std::nullopt;
        }

        // The last block may be short: 352800 samples in blocks of 333 leave 153.
        const int n = juce::jmin (c.blockSize, samples - start);
        // Instances take turns within each block, so linked ones advance together.
        for (size_t i = 0; i < instances.size(); ++i)
            instances[i]->process (programmes[i], start, n);
    }

    Render result;
    // Read after the last block, so a latency changed by a move shows its final value.
    for (auto* instance : instances)
        result.latencies.push_back (instance->getLatencySamples());

    result.audio.setSize (c.channels * (int) programmes.size(), samples);
    for (size_t i = 0; i < programmes.size(); ++i)
        for (int ch = 0; ch < c.channels; ++ch)
            result.audio.copyFrom ((int) i * c.channels + ch, 0, programmes[i], ch, 0, samples);
    return result;
}

} // namespace compare
