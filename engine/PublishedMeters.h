#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <limits>

/** Every value the audio path publishes for the editor and the timer, and the requests they
    hand back to it. Each group says which thread writes it; every other thread only reads. */
struct PublishedMeters
{
    static constexpr juce::int64 noPosition = std::numeric_limits<juce::int64>::min();

    //==============================================================================
    // Written by the audio thread, once per chunk.
    std::atomic<float> grNow{0.0f};  // the stabiliser's reduction, negative dB
    std::atomic<float> grPeak{0.0f}; // the limiter's peak reduction; the editor takes it (exchange to 0)
    std::atomic<bool> limiterActive{false};
    std::atomic<float> inputLevelLeft{-140.0f}, inputLevelRight{-140.0f};
    std::atomic<double> hostTempo{0.0};
    std::atomic<int> blockCounter{0};
    std::atomic<int> transportResetCount{0};
    std::atomic<int> dspResetCount{0}; // full resets, for diagnostics
    std::atomic<juce::int64> lastResetPosition{-2};
    std::atomic<double> clockPublishedMs{-1.0e12}; // no audio counts as running before the first block
    std::atomic<float> stabiliserGrShown{0.0f};
    std::atomic<bool> metersRunningShown{false}; // the idle gate, for the timer

    // Engine K48's readouts; written by the audio thread.
    struct Readouts
    {
        std::atomic<float> inputPeak{-140.0f}, clipDepth{0.0f}, dialPeak{-140.0f}, dialClipDepth{0.0f}, clipPercent{0.0f};
        std::atomic<float> truePeak{-140.0f}, truePeakMax{-140.0f}, integrated{-100.0f}, range{0.0f}, lfePeak{-140.0f};
        std::atomic<float> clipBalanceFront{0.0f}, clipBalanceSurround{0.0f}, clipBalanceHeight{0.0f};
        std::atomic<bool> valid{false};
    } readouts;

    //==============================================================================
    // Written by prepare (under the host's callback lock).
    std::atomic<bool> layoutHasLfe{false}, layoutWide{false}, layoutHasHeight{false};
    std::atomic<bool> meterRef51Allowed{false}; // the layout exceeds 5.1

    //==============================================================================
    // Key Link status; written by the audio thread, the group loudness also by the timer's stalled reset.
    std::atomic<int> linkedPartners{0};
    std::atomic<bool> linkShown{false}, sampleRateMismatch{false}, linkIdleHeld{false}, linkPooled{false};
    std::atomic<float> groupIntegrated{-140.0f}, groupRange{0.0f}, groupMaxShown{-140.0f};
    std::atomic<int> appliedLinkDelayShown{0};
    std::atomic<int> linkMeterResetCount{0};
    std::atomic<float> groupGrShown{0.0f};
    std::atomic<juce::int64> lastGroupBlockShown{noPosition};

    // Written by the processor timer (message thread).
    std::atomic<float> hostGainReduction{0.0f};

    //==============================================================================
    // Requests: set by the editor, the host or the timer, taken by the audio thread.
    std::atomic<bool> meterBankResetRequested{false};
    std::atomic<bool> meterResetRequested{false};
    std::atomic<bool> readoutResetRequested{false};
    std::atomic<bool> meterRef51{false}; // the editor's 5.1 reference
    std::atomic<int> resetRequested{0};  // host reset or a clock gap
    std::atomic<bool> relinkRequested{false};
};
