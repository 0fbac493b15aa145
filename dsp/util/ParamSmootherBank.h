#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace k4748dsp
{

/** Smooths the nine continuous parameters the audio path reads, in each parameter's
    normalised domain. Gain slots also give per-sample gains for pieces of up to 32
    samples; Drive and K48 Trim can move as a linked pair with an exact dB ratio.

    Knows nothing of the processor: each slot reads an atomic plain-value mirror and
    converts through the parameter's range. Only the audio thread runs the bank; the
    message thread may call requestJump and setPairArmed.
*/
class ParamSmootherBank
{
public:
    enum SlotIndex
    {
        gain = 0,
        k47Trim = 1,
        composure = 2,
        grip = 3,
        energy = 4,
        foresight = 5,
        ceiling = 6,
        drive = 7,
        k48Trim = 8,
        numSlots = 9
    };

    static constexpr int maxPiece = 32;

    // Time constant of a move, its fastest and slowest pace over the whole range, the jump ramp.
    static constexpr double proportionalSeconds = 0.005;
    static constexpr double fastestRangeSeconds = 0.08;
    static constexpr double slowestRangeSeconds = 1.0;
    static constexpr double jumpRampSeconds = 0.005;

    struct Slot
    {
        const std::atomic<float>* raw = nullptr;
        juce::NormalisableRange<float> range;
        bool bound = false;

        double current = 0.0;
        double target = 0.0;
        double proportionalRate = 0.0;
        double largestStep = 0.0;
        double smallestStep = 0.0;
        float plain = 0.0f;
        double normalisedRaw = 0.0;
        double jumpRampStart = 0.0;
        int jumpRampPosition = 0;
        double output = 0.0;
        double previousOutput = 0.0;
        bool moving = false;
        std::array<double, maxPiece> values {};
        bool following = false;
        float followStart = 0.0f, followEnd = 0.0f, followNow = 0.0f;
    };

    /** Binds a slot to its parameter's plain-value mirror and range (message thread, before prepare). */
    void bind (int slot, const std::atomic<float>* mirror, const juce::NormalisableRange<float>& range);
    bool allBound() const noexcept;

    void prepare (double sampleRate);
    bool isPrepared() const noexcept { return prepared.load (std::memory_order_acquire) != 0; }

    /** Once per host block: reads every mirror and sets the targets (or jumps, when requested). */
    void updateTargets() noexcept;

    /** Runs every moving slot for numSamples (at most 32) samples. */
    void advance (int numSamples) noexcept;

    /** The slot's plain value now. */
    float currentValue (int slot) const noexcept;

    /** True while any slot smooths, ramps after a jump or follows a linked move. */
    bool anyMoving() const noexcept;
    bool slotMoves (int slot) const noexcept;

    /** For pieces processed without advance. */
    void clearMovingMarks() noexcept;
    void advanceGrid (int numSamples) noexcept { gridPosition = (gridPosition + juce::jmax (numSamples, 0)) % maxPiece; }
    int getGridPosition() const noexcept { return gridPosition; }

    /** The next update jumps every slot, with a short linear ramp for those that changed. */
    void requestJump() noexcept { jumpRequest.exchange (1); }

    /** Set while a linked Drive/K48 Trim drag runs. */
    void setPairArmed (bool armed) noexcept { pairArmed.exchange (armed ? 1 : 0); }
    bool isPairArmed() const noexcept { return pairArmed.load (std::memory_order_relaxed) != 0; }

    const Slot& getSlot (int slot) const noexcept { return slots[(size_t) slot]; }
    int getJumpRampLength() const noexcept { return jumpRampLength; }
    int getLinkedLead() const noexcept { return linkedLead; }

    static bool isGainSlot (int slot) noexcept { return slot == gain || slot == k47Trim || slot == drive || slot == k48Trim; }

    /** The slot's output for a plain value (a gain for gain slots, the value itself otherwise). */
    static double outputFor (int slot, double plainValue) noexcept;

private:
    double normalise (const Slot& s, float plainValue) const noexcept;
    float plainAt (const Slot& s, double normalised) const noexcept;
    void step (Slot& s) const noexcept;
    void glide (Slot& s, int slot, int n) const noexcept;
    void startLinkedMove (bool driveChanged, bool trimChanged) noexcept;
    bool rampRuns (const Slot& s) const noexcept { return s.jumpRampPosition < jumpRampLength; }

    std::array<Slot, numSlots> slots;
    std::atomic<int> jumpRequest { 0 };
    std::atomic<int> pairArmed { 0 };
    int linkedLead = -1;
    float leadStart = 0.0f, leadEnd = 0.0f;
    std::atomic<int> prepared { 0 };
    int jumpRampLength = 1;
    int gridPosition = 0;
};

} // namespace k4748dsp
