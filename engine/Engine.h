#pragma once

#include "dsp/clipper/Clipper.h"
#include "dsp/meters/ChannelRoleMap.h"
#include "dsp/meters/LoudnessMeter.h"
#include "dsp/meters/ReadoutMeter.h"
#include "dsp/oversampling/Oversampler.h"
#include "dsp/stabiliser/DriftGenerator.h"
#include "dsp/stabiliser/LoudnessFollower.h"
#include "dsp/stabiliser/PeakDetector.h"
#include "dsp/stabiliser/SlopeDetector.h"
#include "dsp/stabiliser/SoftKneeGainComputer.h"
#include "dsp/stabiliser/SustainFollower.h"
#include "dsp/util/Crossfader.h"
#include "dsp/util/DelayLine.h"
#include "dsp/util/GainRamp.h"
#include "dsp/util/InputGainRamp.h"
#include "dsp/util/ParamSmootherBank.h"
#include "dsp/util/SwitchRamp.h"
#include "engine/EngineTypes.h"
#include "engine/KeyLinkClient.h"
#include "engine/PublishedMeters.h"

#include <array>
#include <limits>
#include <vector>

/** The whole audio chain of one instance: engine K47 (stabiliser and look-ahead limiter) into
    engine K48 (clipper), both at 8x, with the meters, the bypass and the Key Link client.
    Audio thread only, but for prepare and release, which the host calls under its callback lock. */
class Engine
{
public:
    /** Told at the end of every chunk, on the audio thread, so the host's gain-reduction meter can follow. */
    struct GainReductionSink
    {
        virtual ~GainReductionSink() = default;
        virtual void publishGainReduction (int numSamples) noexcept = 0;
    };

    Engine();
    void setGainReductionSink (GainReductionSink* sink) noexcept { grSink = sink; }

    /** May allocate. */
    void prepare (double sampleRate, int blockSize, const EngineSetup& setup);
    /** A full reset of the chain, the output fading in again after the latency. */
    void reset() noexcept;
    /** Keeps the buffers: some hosts process once more after a release. */
    void release() noexcept;
    bool isPrepared() const noexcept { return dspPrepared; }

    /** Once per host block, before its chunks: the block clock and the smoothers' targets. */
    void beginBlock (int numSamples, const HostTransport& transport) noexcept;
    /** One chunk of at most getMaxChunk() samples, offsetInBlock into its host block. */
    void process (juce::AudioBuffer<double>& chunk,
                  const ParameterSnapshot& params,
                  const HostTransport& transport,
                  int offsetInBlock = 0) noexcept;
    /** A whole host block: beginBlock, then every chunk. */
    void
    processBlock (juce::AudioBuffer<double>& block, const ParameterSnapshot& params, const HostTransport& transport) noexcept;
    /** A host bypass: the audio delayed by the reported latency, and the link left. */
    template <typename SampleType>
    void processBypassed (juce::AudioBuffer<SampleType>& buffer, const HostTransport& transport) noexcept;
    int getMaxChunk() const noexcept { return maxChunk; }

    /** The reduction the host's meter shows from the audio thread: stabiliser plus held limiter (dB). */
    float getReportedGainReduction() const noexcept { return stabiliserGr + heldLimiterGr; }

    PublishedMeters& getPublished() noexcept { return published; }
    const PublishedMeters& getPublished() const noexcept { return published; }
    KeyLinkClient& getKeyLink() noexcept { return link; }
    const KeyLinkClient& getKeyLink() const noexcept { return link; }
    k4748dsp::LoudnessMeter& getMeterBank() noexcept { return meterBank; }
    const k4748dsp::LoudnessMeter& getMeterBank() const noexcept { return meterBank; }
    k4748dsp::ReadoutMeter& getReadoutMeter() noexcept { return readoutMeter; }
    k4748dsp::ParamSmootherBank& getSmootherBank() noexcept { return smootherBank; }
    /** Any thread: the loudness follower takes it at its next step. */
    void setSkyTau (float seconds) noexcept { loudnessFollower.setTau (seconds); }
    const k4748dsp::LoudnessFollower& getLoudnessFollower() const noexcept { return loudnessFollower; }
    const k4748dsp::ChannelRoleMap& getRoleMap() const noexcept { return roleMap; }
    double getSampleRate() const noexcept { return currentSampleRate; }

private:
    /** What one chunk's stages hand each other. */
    struct ChunkContext
    {
        ChunkContext (juce::AudioBuffer<double>& c, const ParameterSnapshot& p, const HostTransport& t) noexcept
            : chunk (c), params (p), transport (t)
        {
        }

        juce::AudioBuffer<double>& chunk;
        const ParameterSnapshot& params;
        const HostTransport& transport;
        int n = 0;
        int inputChannels = 0;
        int linkDelay = 0; // the link delay L of this chunk
        float bypassTarget = 1.0f;
        int hold = 0; // samples held on the delayed dry signal after a relink
        bool outputTransition = false;
        bool matchOn = false;
        // Engine K47 In, and the Gain.
        float m0 = 1.0f, m1 = 1.0f;
        bool ramping = false, k47Off = false;
        const float* perSampleGain = nullptr;
        float gainBefore = 1.0f;
        double currentGain = 1.0;
        bool constantGain = true, unity = true;
        std::array<float, k4748dsp::ParamSmootherBank::maxPiece> smoothedGain{};
        // Engine K47.
        float ceiling = 0.0f, composure = 0.0f, foresight = 0.0f, limiterPeak = 0.0f;
        float* grOut = nullptr;
        KeyLinkClient::LinkChunkState link;
        // Engine K48 In, and the level that enters it.
        float p0 = 1.0f, p1 = 1.0f;
        bool k48Ramping = false, k47Engaged = false, k48Engaged = false, k47Meter = false, k48Meter = false;
        bool smoothing = false;
        double trim = 1.0, match = 1.0;
    };

    // Set-up (EngineSetup.cpp).
    void prepareLayout (const EngineSetup& setup);
    void prepareK47 (double fs, const ParameterSnapshot& params);
    void prepareBuffers (double fs, int maxBlock, int channels, const ParameterSnapshot& params);
    void resetDspAndLink() noexcept;
    void armOutputSettle (bool wholeOutput) noexcept;
    void restartBaseDelays() noexcept;
    void updateBlockClock (int numSamples, bool offline) noexcept;
    void trackTransport (const HostTransport& transport, int numSamples) noexcept;
    void trackOfflinePosition (const HostTransport& transport, int numSamples, bool& resetDue) noexcept;
    float slotValue (int slot, const ParameterSnapshot& params) const noexcept;
    void engageK47() noexcept;
    void engageK48() noexcept;

    // Chunk stages, in their order (EngineInput.cpp, EngineK47.cpp, EngineK48.cpp, EngineOutput.cpp).
    void processChunk (ChunkContext& cx) noexcept;
    bool enterChunk (ChunkContext& cx) noexcept;                 // A
    void readTransportAndMeterInput (ChunkContext& cx) noexcept; // B
    void applySnapshot (ChunkContext& cx) noexcept;              // C
    bool runDryPath (ChunkContext& cx) noexcept;                 // D
    void rampEngineInAndGain (ChunkContext& cx) noexcept;        // E
    void applyGainToLfe (ChunkContext& cx) noexcept;             // E
    void applyGainAt8x (ChunkContext& cx, int N) noexcept;       // F
    void runPeakLimiter (ChunkContext& cx) noexcept;             // G
    void runStabiliser (ChunkContext& cx) noexcept;              // H
    float stabiliserLoop (ChunkContext& cx, int& followerFrom) noexcept;
    struct ReductionRun;
    void appliedReductionRun (ReductionRun& run, int from, int to) noexcept;
    void finishAppliedReductions (ReductionRun& run) noexcept;
    void stepFollower (ChunkContext& cx, int i, int& followerFrom, double stepSeconds) noexcept;
    void applyStabiliserGain (int N) noexcept;
    void publishReductions (ChunkContext& cx, float e) noexcept;
    void runCeilingAndEngineIn (ChunkContext& cx) noexcept;                                   // I
    void meterEngineOutput (ChunkContext& cx, juce::AudioBuffer<double>& meterView) noexcept; // J
    void meterLevelIntoK48 (ChunkContext& cx, juce::AudioBuffer<double>& meterView) noexcept;
    void applyTrimAndMatch8x (ChunkContext& cx) noexcept;                    // K
    void runClipper (ChunkContext& cx) noexcept;                             // L
    void shapeBaseRateOutput (ChunkContext& cx, bool lfeProcessed) noexcept; // M
    void mixLfeBack (ChunkContext& cx) noexcept;
    void applyLfeTrimAndDrive (
        ChunkContext& cx, double trimStart, double trimStepBefore, double trimTargetBefore, bool k48TrimMoves) noexcept;
    void applyK48Match (ChunkContext& cx) noexcept;
    void mixBypassAndSettle (ChunkContext& cx) noexcept; // N
    void collectReadouts (const juce::AudioBuffer<double>& chunk, int numSamples) noexcept;
    void measureInputLevels (const juce::AudioBuffer<double>& buffer, int numSamples, int channels) noexcept;
    template <int channels>
    void followInputLevels (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept;

    //==============================================================================
    PublishedMeters published;
    KeyLinkClient link{published};
    GainReductionSink* grSink = nullptr;

    // Audio-path bookkeeping.
    bool settleActive = false;
    bool settleWholeOutput = false;
    int settleElapsed = 0;
    int settleLatency = 0;
    int settleRamp = 1;
    int maxChunk = 1;
    int chunkOffset = 0;
    int hostBlockLength = 0;
    bool clockValid = false;
    double clockExpectedMs = 0.0;
    double currentSampleRate = 0.0;
    bool metersActive = false;
    bool wasOffline = false, hadPosition = false, positionContinuous = false, wasPlaying = false;
    juce::int64 lastPosition = 0, expectedPosition = 0;
    bool readoutsWereActive = false;
    bool readoutsActiveBefore = false; // readoutsWereActive as the current chunk found it
    bool snapshotPending = true;
    bool dspResetRaised = false; // taken by process after a full reset
    bool dspPrepared = false;

    // DSP members.
    k4748dsp::Oversampler oversampler;
    k4748dsp::PeakDetector peakDetector;
    k4748dsp::SustainFollower sustainFollower;
    k4748dsp::SoftKneeGainComputer ceilingLimiter;
    k4748dsp::SlopeDetector slopeDetector;
    k4748dsp::LoudnessFollower loudnessFollower;
    k4748dsp::DriftGenerator driftGenerator;
    k4748dsp::Clipper clipper;
    k4748dsp::DelayLine wetDelay;
    k4748dsp::InputGainRamp gainRamp;
    k4748dsp::GainRamp k47TrimRamp8x, k47MatchRamp8x, k48TrimRamp, k48MatchRamp, driveRamp;
    k4748dsp::ParamSmootherBank smootherBank;
    k4748dsp::LoudnessMeter meterBank;
    k4748dsp::ReadoutMeter readoutMeter;
    k4748dsp::SwitchRamp k47Switch, k48Switch;
    k4748dsp::Crossfader k47Crossfade, k48Crossfade8x, k48CrossfadeBase;
    k4748dsp::DelayLine dryDelay;
    k4748dsp::Oversampler meteringStream;

    k4748dsp::ChannelRoleMap roleMap;
    k4748dsp::SpeakerRoles speakerRoles;
    std::vector<int> channelIndexList;
    int lfeChannel = -1;
    k4748dsp::MeterChannels meterChannels;

    juce::AudioBuffer<double> delayedDry, meterFold, meteringOutput, meterFoldOut, lfeCopy;
    std::vector<double> detectorPeakBuffer;
    std::vector<float> grOutBuffer;
    std::vector<double> stabiliserDb, stabiliserGain; // per 8x sample: the stabiliser's reduction and its gain
    std::vector<double> slopeWeighted, slopeLong;     // per 8x sample: the slope detector's outputs
    std::vector<float> appliedGr;                     // per 8x sample: the own, then the applied reduction (linked, fading)
    bool slopeFollowed = false;                       // the peak detector ran the slope follower this chunk
    std::array<double, 256> trimScratch8x{}, driveScratch8x{};
    std::vector<double> inputLevelEnvelopes;
    double inputLevelCoefficient = 0.0;

    double bypassWet = 1.0;
    double bypassStep = 1.0;
    int currentFlavor = 1;
    bool limiterActiveFlag = false;
    int limiterHoldLength = 1;
    int limiterHoldCount = 0;
    int stepCounter = 0;
    int stepLength8x = 8;
    float stabiliserGr = 0.0f, previousStepGr = 0.0f, stepGr = 0.0f, stepDetectorMax = 0.0f;
    float grFadeFrom = 0.0f, grFadeProgress = 1.0f, lastAppliedGr = 0.0f;
    std::array<float, 256> foresightRing{};
    juce::int64 blockAccumulatorExpected = std::numeric_limits<juce::int64>::min();
    bool timelineValid = false;
    juce::int64 timelinePosition = 0;
    float heldLimiterGr = 0.0f; // dB, the limiter's reduction the host meters see
    int followerProcessedUpTo = 0;

    JUCE_DECLARE_NON_COPYABLE (Engine)
};
