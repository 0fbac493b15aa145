#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace k4748dsp
{

// Engine K48: an A/D-style clipper at the 8x rate. Drive, a dynamic stage that
// engages only near full scale, the flavour's saturation curve and its ceiling.
class Clipper
{
public:
    enum Flavour
    {
        vintage = 0,
        modern = 1,
        sharp = 2
    };

    static constexpr int numFlavours = 3;
    static constexpr double maxDriveDb = 18.0;

    struct ChannelState
    {
        double position = 0.0; // dB of slow gain reduction
        double velocity = 0.0;
        double transientReduction = 0.0; // dB
        double envelope = 0.0;           // linear
        bool engaged = false;
        double engageAmount = 0.0; // 0 .. 1
        double previousMagnitude = 0.0;
        double lastRise = 0.0; // dB, as of the last spring update
        std::int64_t riseFill = 0;
        int riseIndex = 0;
        std::vector<double> riseWindow;
        std::int64_t sampleCounter = 0;
        double vintageX1 = 0.0, vintageX2 = 0.0, vintageY1 = 0.0, vintageY2 = 0.0;
        double sharpX1 = 0.0, sharpX2 = 0.0, sharpY1 = 0.0, sharpY2 = 0.0;
        int updatePhase = 0; // sampleCounter modulo the update interval
    };

    struct Stats
    {
        double peakBeforeCurve = 0.0; // linear
        double ceiling = 0.97724;
        std::int64_t clippedSamples = 0;
        std::int64_t processedSamples = 0;
        std::int64_t samplesPerChannel = 0;
        std::vector<std::int64_t> clippedPerChannel; // one per channel state
    };

    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    /** sampleRate is the 8x rate; channels are the buffer channels to clip
        (every non-LFE channel), one channel state each, in this order. */
    void prepare (double sampleRate, const std::vector<int>& channels);

    /** flavour 0..2; a changed flavour resets every channel state. */
    void setDriveAndFlavor (float driveDb, int flavour) noexcept;

    static double driveGain (float driveDb) noexcept;

    /** The drive ramp jumps to its target. */
    void snapDrive() noexcept;

    /** Clips the listed channels in place. numSamples < 0 or beyond the buffer
        means the whole buffer; driveGains (may be null) gives one drive gain per sample. */
    void process (juce::AudioBuffer<double>& buffer, int numSamples, const double* driveGains) noexcept;

    void resetStats (int numSamples) noexcept;
    void reset() noexcept;
    void updateCoefficients() noexcept;

    double shape (double x) const noexcept;
    static double curveVintage (double x) noexcept;
    static double curveModern (double x) noexcept;
    static double curveSharp (double x) noexcept;
    static double ceilingOf (int flavour) noexcept;

    int flavour() const noexcept { return currentFlavour; }
    double currentDriveGain() const noexcept { return driveCurrent; }
    double targetDriveGain() const noexcept { return driveTarget; }
    const Stats& stats() const noexcept { return statistics; }
    int numChannelStates() const noexcept { return static_cast<int> (states.size()); }
    const ChannelState& channelState (int index) const noexcept { return states[static_cast<size_t> (index)]; }
    int channelOfState (int index) const noexcept { return clippedChannels[static_cast<size_t> (index)]; }
    int riseWindowLength() const noexcept { return riseLength; }
    int updateIntervalSamples() const noexcept { return updateInterval; }
    double engageStepPerSample() const noexcept { return engageStep; }
    const Biquad& vintagePostFilter() const noexcept { return vintageFilter; }
    const Biquad& sharpPreFilter() const noexcept { return sharpFilter; }

private:
    double sampleRate = 384000.0;
    int currentFlavour = modern;
    double driveTarget = 1.0;
    double driveCurrent = 1.0;
    double lastDriveTarget = 1.0;
    double driveStep = 0.0;
    double driveRampRate = 1.0 / (384000.0 * 0.02);

    double spring = 0.0;
    double damper = 0.0;
    double levelWeight = 0.0;
    double envelopeAttack = 1.0;
    double envelopeRelease = 0.0;
    int riseLength = 1;
    double transientWeight = 0.0;
    double transientRelease = 0.0;
    int updateInterval = 1;
    double updateStep = 0.0;
    double engageStep = 1.0;

    // Ratios of consecutive magnitudes where the transient term starts and where it reaches its cap.
    double transientOnsetRatio = 1.0;
    double transientCapRatio = 1.0;

    // MODERN and SHARP: from this magnitude on the curve lies at or above the ceiling, so the
    // clamp after it alone decides and the curve need not be evaluated.
    double ceilingInput = 0.0;

    Biquad vintageFilter;
    Biquad sharpFilter;

    std::vector<ChannelState> states;
    std::vector<int> clippedChannels;
    Stats statistics;
};

} // namespace k4748dsp
