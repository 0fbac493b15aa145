/*
 * Moves each parameter towards its latest value without steps in the sound. A block calls
 * updateTargets once to read the mirrors and set targets, then advance for pieces of up to 32
 * samples, which step the slots in the normalised domain. Gain slots leave one gain per sample in
 * values, while the others only update their state, read through currentValue. A jump replaces the
 * glide by a short linear ramp, and in a linked move the lead slot computes its follower's samples
 * too. Slots must be bound before prepare, which sets the rates for all of this.
 */
#include "dsp/util/ParamSmootherBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace k4748dsp
{

namespace
{
// A gain at or below this is no gain at all.
constexpr float mutedGainDb = -100.0f;
constexpr double driveMaxDb = 18.0;

// Gives exactly 0 at -100 dB and below, where the power alone would still leave 0.00001; -6 dB
// gives about 0.501.
float singlePrecisionGain (float db) noexcept
{
    return db <= mutedGainDb ? 0.0f : std::pow (10.0f, db * 0.05f);
}

// Compares representations, not values: 0.0 and -0.0 differ, and a NaN equals an identical NaN, so
// callers test for NaN separately.
bool sameBits (double a, double b) noexcept
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}
} // namespace

// Drive is held to 0 to 18 dB, a gain of 1 to about 7.94. K48 Trim is negated, so a value of +6 dB
// gives a gain of about 0.501.
double ParamSmootherBank::outputFor (int slot, double v) noexcept
{
    switch (slot)
    {
        case gain:
        case k47Trim: return singlePrecisionGain ((float) v);
        case drive: return std::pow (10.0, juce::jlimit (0.0, driveMaxDb, v) / 20.0);
        case k48Trim: return singlePrecisionGain (-(float) v);
        default: return v;
    }
}

// The range is copied but the mirror is only pointed to, so the atomic must outlive its use by the
// bank. A null mirror leaves the slot unbound.
void ParamSmootherBank::bind (int slot, const std::atomic<float>* mirror, const juce::NormalisableRange<float>& range)
{
    jassert (juce::isPositiveAndBelow (slot, (int) numSlots));
    auto& s = slots[(size_t) slot];
    s.raw = mirror;
    s.range = range;
    s.bound = mirror != nullptr;
}

bool ParamSmootherBank::allBound() const noexcept
{
    for (const auto& s : slots)
        if (! s.bound)
            return false;
    return true;
}

double ParamSmootherBank::normalise (const Slot& s, float plainValue) const noexcept
{
    return (double) s.range.convertTo0to1 (juce::jlimit (s.range.start, s.range.end, plainValue));
}

float ParamSmootherBank::plainAt (const Slot& s, double normalised) const noexcept
{
    return s.range.convertFrom0to1 ((float) juce::jlimit (0.0, 1.0, normalised));
}

// The step is proportional to the distance left, within two limits. With these constants,
// distances above 0.0625 of the range move at the fastest pace and those below 0.005 at the
// slowest, so the tail ends in finite time. A step that would reach or pass the target lands on it
// exactly, which lets the other methods test for rest with ==.
void ParamSmootherBank::step (Slot& s) const noexcept
{
    const double d = s.target - s.current;
    if (d == 0.0)
        return;
    const double size = juce::jlimit (s.smallestStep, s.largestStep, std::abs (d) * s.proportionalRate);
    if (size >= std::abs (d))
        s.current = s.target;
    else
        s.current += d > 0.0 ? size : -size;
}

void ParamSmootherBank::prepare (double sampleRate)
{
    const double fs = sampleRate > 0.0 ? sampleRate : 44100.0;
    // At 44100 Hz this is 220 samples; at least one keeps the later division by the length valid.
    jumpRampLength = juce::jmax (1, (int) std::floor (jumpRampSeconds * fs));
    jumpRequest.exchange (0);
    gridPosition = 0;

    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[(size_t) i];
        s.proportionalRate = 1.0 / (proportionalSeconds * fs);
        s.largestStep = 1.0 / (fastestRangeSeconds * fs);
        s.smallestStep = 1.0 / (slowestRangeSeconds * fs);
        const float v = s.raw != nullptr ? s.raw->load (std::memory_order_relaxed) : s.range.start;
        s.plain = std::isfinite (v) ? juce::jlimit (s.range.start, s.range.end, v) : s.range.start;
        s.normalisedRaw = s.current = s.target = normalise (s, s.plain);
        // A position equal to the length means that no ramp runs.
        s.jumpRampPosition = jumpRampLength;
        s.output = s.previousOutput = outputFor (i, s.plain);
        s.moving = false;
        s.following = false;
    }

    linkedLead = -1;
    // Set last, so a thread that sees isPrepared return true also sees the state written above.
    prepared.exchange (1);
}

bool ParamSmootherBank::slotMoves (int slot) const noexcept
{
    const auto& s = slots[(size_t) slot];
    return s.current != s.target || rampRuns (s) || s.following;
}

bool ParamSmootherBank::anyMoving() const noexcept
{
    for (int i = 0; i < numSlots; ++i)
        if (slotMoves (i))
            return true;
    return false;
}

void ParamSmootherBank::clearMovingMarks() noexcept
{
    for (auto& s : slots)
        s.moving = false;
}

void ParamSmootherBank::updateTargets() noexcept
{
    // The exchange takes the request and clears it in one step, so each request causes at most one
    // jump.
    const bool jumping = jumpRequest.exchange (0) != 0;
    std::array<bool, numSlots> changed {};

    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[(size_t) i];
        const bool gainSlot = isGainSlot (i);
        // Gain slots ramp from the last gain sent out, the others from their plain value, so
        // jumpRampStart is in the unit of the slot's output.
        const double old = gainSlot ? s.output : (s.following ? (double) s.followNow : (double) currentValue (i));

        if (s.raw != nullptr)
        {
            // A non-finite mirror is ignored; the slot keeps its last value.
            const float v = s.raw->load (std::memory_order_relaxed);
            if (std::isfinite (v))
                s.plain = v;
        }
        const double newRaw = normalise (s, s.plain);
        changed[(size_t) i] = ! sameBits (newRaw, s.normalisedRaw) || std::isnan (s.normalisedRaw);
        s.normalisedRaw = newRaw;
        const double newOutput = outputFor (i, s.plain);

        if (jumping)
        {
            s.following = false;
            s.jumpRampStart = old;
            s.current = s.target = newRaw;
            // A slot whose output stays the same starts with its ramp already finished.
            s.jumpRampPosition = (sameBits (old, newOutput) && ! std::isnan (old)) ? jumpRampLength : 0;
        }
        else if (! s.following)
        {
            // A follower keeps its target here; startLinkedMove releases it first if either of the
            // pair changed.
            s.target = newRaw;
        }

        if (gainSlot && s.current == s.target && ! rampRuns (s) && ! s.following)
            s.output = newOutput;
    }

    // Runs after the loop because choosing the lead needs the new targets of both slots.
    if (jumping)
        linkedLead = -1;
    else
        startLinkedMove (changed[drive], changed[k48Trim]);
}

void ParamSmootherBank::startLinkedMove (bool driveChanged, bool trimChanged) noexcept
{
    if (! driveChanged && ! trimChanged)
        return;

    // A new change ends the running link first: the follower becomes an ordinary slot again,
    // starting from the value it had reached.
    if (linkedLead >= 0)
    {
        auto& f = slots[(size_t) (linkedLead == drive ? k48Trim : drive)];
        f.following = false;
        f.current = normalise (f, f.followNow);
        f.target = f.normalisedRaw;
        linkedLead = -1;
    }

    // Without an armed drag, the two slots link only when both changed in the same update.
    if (! (driveChanged && trimChanged) && pairArmed.load (std::memory_order_relaxed) == 0)
        return;

    auto& d = slots[drive];
    auto& t = slots[k48Trim];
    if (rampRuns (d) || rampRuns (t))
        return;
    if (d.current == d.target && t.current == t.target)
        return;

    // The slot with the larger normalised distance leads, Drive on a tie, so the link lasts as
    // long as the longer move.
    const int lead = std::abs (d.target - d.current) >= std::abs (t.target - t.current) ? (int) drive : (int) k48Trim;
    auto& l = slots[(size_t) lead];
    auto& f = slots[(size_t) (lead == drive ? k48Trim : drive)];
    linkedLead = lead;
    leadStart = plainAt (l, l.current);
    leadEnd = l.plain;

    f.followStart = f.followNow = f.current != f.target ? plainAt (f, f.current) : f.plain;
    f.followEnd = f.plain;
    // Parks the follower's own glide at its end, so it is at rest as soon as following is cleared.
    // Its start has to be taken before this.
    f.current = f.target = f.normalisedRaw;
    f.following = true;
}

void ParamSmootherBank::advance (int numSamples) noexcept
{
    const int n = juce::jlimit (0, (int) maxPiece, numSamples);
    // Must come before the loop, since a lead also marks its follower, which can have either the
    // lower or the higher index.
    clearMovingMarks();

    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[(size_t) i];
        // A follower is skipped because its lead writes its values; stepping it here would
        // overwrite them.
        if (! slotMoves (i) || s.following)
            continue;

        if (! isGainSlot (i))
        {
            for (int k = 0; k < n && s.current != s.target; ++k)
                step (s);
            s.jumpRampPosition = juce::jmin (jumpRampLength, s.jumpRampPosition + n);
            continue;
        }

        const bool leads = linkedLead == i;
        Slot* follower = leads ? &slots[(size_t) (i == drive ? k48Trim : drive)] : nullptr;
        const int followerIndex = i == drive ? (int) k48Trim : (int) drive;

        s.previousOutput = s.output;
        s.moving = true;
        if (follower == nullptr && ! rampRuns (s))
        {
            glide (s, i, n);
            continue;
        }
        if (follower != nullptr)
        {
            follower->previousOutput = follower->output;
            follower->moving = true;
        }

        for (int k = 0; k < n; ++k)
        {
            // At the target the stored plain value is used instead of a conversion back from the
            // normalised one, so the move ends without rounding error.
            double v = s.plain;
            if (s.current != s.target)
            {
                step (s);
                if (s.current != s.target)
                    v = plainAt (s, s.current);
            }
            double g = outputFor (i, v);

            if (follower != nullptr)
            {
                float w;
                // Arrival takes the end value exactly, and a lead span near zero would make the
                // division below blow up.
                if (s.current == s.target || std::abs ((double) leadEnd - (double) leadStart) < 1.0e-12)
                    w = follower->followEnd;
                else
                    w = (float) ((v - leadStart) / ((double) leadEnd - leadStart) * ((double) follower->followEnd - follower->followStart)
                                 + follower->followStart);
                follower->followNow = w;
                const double fg = outputFor (followerIndex, w);
                follower->values[(size_t) k] = fg;
                follower->output = fg;
            }

            if (rampRuns (s))
            {
                // Counting comes first, so the ramp's last sample is the plain gain g with no
                // blend.
                ++s.jumpRampPosition;
                if (rampRuns (s))
                    g = ((double) s.jumpRampPosition / jumpRampLength) * (g - s.jumpRampStart) + s.jumpRampStart;
            }

            s.values[(size_t) k] = g;
            s.output = g;
        }

        // The follower's last values stay valid for this piece, as its moving mark remains set
        // until the next clear.
        if (follower != nullptr && s.current == s.target)
        {
            follower->following = false;
            linkedLead = -1;
        }
    }

    advanceGrid (n);
}

// A gain slot moving alone, without a jump ramp: once the target is reached within the piece,
// the rest of it holds the target's gain.
void ParamSmootherBank::glide (Slot& s, int slot, int n) const noexcept
{
    int k = 0;
    for (; k < n && s.current != s.target; ++k)
    {
        double v = s.plain;
        step (s);
        if (s.current != s.target)
            v = plainAt (s, s.current);
        s.values[(size_t) k] = outputFor (slot, v);
    }
    if (k < n)
        std::fill (s.values.begin() + k, s.values.begin() + n, outputFor (slot, s.plain));
    // An empty piece keeps the previous output and avoids index -1.
    if (n > 0)
        s.output = s.values[(size_t) (n - 1)];
}

float ParamSmootherBank::currentValue (int slot) const noexcept
{
    const auto& s = slots[(size_t) slot];
    double value;
    if (s.following)
        value = s.followNow;
    else
        value = s.current == s.target ? (double) s.plain : (double) plainAt (s, s.current);

    if (rampRuns (s))
        value = ((double) s.jumpRampPosition / jumpRampLength) * (value - s.jumpRampStart) + s.jumpRampStart;
    return (float) value;
}

} // namespace k4748dsp
