/*
 * Cuts a host block into chunks of at most maxChunk samples, cuts those again while parameters
 * glide, and hands each piece to processChunk. Before the first chunk, beginBlock judges the
 * block's arrival time and refreshes the smoother targets, so a late block's reset request is
 * already pending when processChunk starts. A host bypass takes its own path through the dry delay
 * and keeps the same clock running. The transport tracking and the input level followers are
 * called from inside processChunk and keep their state in the engine between blocks.
 */
#include "engine/Engine.h"

#include "dsp/util/NonFiniteScrub.h"
#include "platform/Platform.h"

#include <cmath>

namespace
{
// A block arriving more than this late, while rendering in real time, counts as a gap.
constexpr double clockGapMs = 50.0;
// An early block carries at most this lead into the next expectation.
constexpr double clockMaxLeadMs = 250.0;

template <typename From, typename To> void convertSamples (const From* in, To* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = (To) in[i];
}
} // namespace

//==============================================================================
void Engine::beginBlock (int numSamples, const HostTransport& transport) noexcept
{
    updateBlockClock (numSamples, transport.offline);
    // trackTransport needs the length of the whole block, not of one piece, to predict where the
    // next block starts.
    hostBlockLength = numSamples;
    if (smootherBank.isPrepared())
        smootherBank.updateTargets();
}

void Engine::processBlock (juce::AudioBuffer<double>& block,
                           const ParameterSnapshot& params,
                           const HostTransport& transport) noexcept
{
    const int n = block.getNumSamples();
    if (n <= 0 || ! dspPrepared)
        return; // a host that never prepared gets its audio back untouched

    beginBlock (n, transport);
    for (int offset = 0; offset < n; offset += maxChunk)
    {
        const int len = juce::jmin (n - offset, maxChunk);
        // The view shares the block's memory, so each chunk is processed in place. If maxChunk
        // were 1024, a block of 2500 samples would go as 1024, 1024 and 452.
        juce::AudioBuffer<double> view (block.getArrayOfWritePointers(), block.getNumChannels(), offset, len);
        process (view, params, transport, offset);
    }
}

void Engine::process (juce::AudioBuffer<double>& view,
                      const ParameterSnapshot& params,
                      const HostTransport& transport,
                      int offset) noexcept
{
    const int len = view.getNumSamples();
    const bool prepared = smootherBank.isPrepared();

    // With nothing gliding the chunk goes in one call. An unprepared bank also takes this path and
    // is left alone before the call.
    if (! (prepared && smootherBank.anyMoving()))
    {
        if (prepared)
        {
            smootherBank.clearMovingMarks();
            // The grid has to count these samples although nothing is smoothed, or the pieces of
            // the next glide would end off the grid.
            smootherBank.advanceGrid (len);
        }
        chunkOffset = offset;
        ChunkContext cx (view, params, transport);
        processChunk (cx);
        // When processChunk leaves this flag up, the marks are cleared and the grid advanced a
        // second time for the samples just done. The exchange lowers the flag, so the next chunk
        // does not repeat it.
        if (std::exchange (dspResetRaised, false))
        {
            smootherBank.clearMovingMarks();
            smootherBank.advanceGrid (len);
        }
        return;
    }

    // While smoothing runs, every piece ends on the 32-sample grid.
    for (int done = 0; done < len;)
    {
        const int rest = len - done;
        int piece;
        // Asked again for each piece, since a glide can end inside the chunk; what is left then
        // goes in one piece.
        if (! smootherBank.anyMoving())
        {
            smootherBank.clearMovingMarks();
            smootherBank.advanceGrid (rest);
            piece = rest;
        }
        else
        {
            // From grid position 20, a moving chunk of 100 samples is cut into 12, 32, 32 and 24.
            piece = juce::jmin (rest, k4748dsp::ParamSmootherBank::maxPiece - smootherBank.getGridPosition());
            smootherBank.advance (piece);
        }

        juce::AudioBuffer<double> pieceView (view.getArrayOfWritePointers(), view.getNumChannels(), done, piece);
        // Counted from the start of the host block, so it is zero for the first piece alone.
        // enterChunk relies on that to track the transport once per block.
        chunkOffset = offset + done;
        ChunkContext cx (pieceView, params, transport);
        processChunk (cx);
        if (std::exchange (dspResetRaised, false))
        {
            smootherBank.clearMovingMarks();
            smootherBank.advanceGrid (piece);
        }
        done += piece;
    }
}

template <typename SampleType>
void Engine::processBypassed (juce::AudioBuffer<SampleType>& buffer, const HostTransport& transport) noexcept
{
    // Key Link: a host bypass leaves the group at once.
    link.leaveOnHostBypass();
    readoutsWereActive = false;
    published.blockCounter.fetch_add (1);
    // Both reset requests are served before the length check, so an empty block still answers
    // them.
    if (published.meterBankResetRequested.exchange (false))
        meterBank.reset();
    if (published.meterResetRequested.exchange (false))
        meterBank.reset();

    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    // Without this the expected time would go stale during a long bypass, and the first processed
    // block after it would count as a gap.
    updateBlockClock (n, transport.offline);
    k4748dsp::scrubNonFinite (buffer);
    if (! dspPrepared)
        return;

    // A host bypass delays the audio by the reported latency, like the plug-in's own.
    const int channels = juce::jmin (buffer.getNumChannels(), (int) channelIndexList.size(), delayedDry.getNumChannels());
    for (int offset = 0; offset < n; offset += maxChunk)
    {
        const int len = juce::jmin (n - offset, maxChunk);
        // delayedDry is the double-precision scratch here. The dry delay is the one runDryPath
        // uses, so its history carries over when a host bypass starts or ends.
        for (int c = 0; c < channels; ++c)
            convertSamples (buffer.getReadPointer (c, offset), delayedDry.getWritePointer (c), len);
        juce::AudioBuffer<double> view (delayedDry.getArrayOfWritePointers(), channels, 0, len);
        dryDelay.write (view, channelIndexList, len);
        dryDelay.read (view, channelIndexList, len);
        for (int c = 0; c < channels; ++c)
            convertSamples (delayedDry.getReadPointer (c), buffer.getWritePointer (c, offset), len);
    }
    // Channels past the limit do not go through the delay, so they are silenced rather than let
    // out early.
    for (int c = channels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, n);

    if (grSink != nullptr)
        grSink->publishGainReduction (n);
}

// The template's body is in a source file, so both sample types are instantiated here for callers
// elsewhere to link against.
template void Engine::processBypassed (juce::AudioBuffer<float>&, const HostTransport&) noexcept;
template void Engine::processBypassed (juce::AudioBuffer<double>&, const HostTransport&) noexcept;

//==============================================================================
void Engine::updateBlockClock (int numSamples, bool offline) noexcept
{
    // With a reset already pending the old expectation is dropped, and this block cannot raise a
    // gap.
    if (published.resetRequested.load (std::memory_order_relaxed) != 0)
        clockValid = false;

    const double now = platform::highResolutionMillis();
    // 512 samples at 48 kHz last about 10.67 ms; an unset sample rate counts as no duration.
    const double duration = currentSampleRate > 0.0 ? (double) numSamples * 1000.0 / currentSampleRate : 0.0;

    bool gap = false;
    double lead = 0.0;
    if (clockValid)
    {
        const double late = now - clockExpectedMs;
        gap = ! offline && late > clockGapMs;
        const double ahead = clockExpectedMs - now;
        lead = ahead >= 0.0 ? juce::jmin (ahead, clockMaxLeadMs) : 0.0;
    }

    clockValid = true;
    // An early block keeps the schedule: expected at 1000 ms and arriving at 990, a 10 ms block
    // sets the next expectation to 990 + 10 + 10 = 1010. A late block has no lead, so the schedule
    // restarts from its arrival.
    clockExpectedMs = now + duration + lead;
    published.clockPublishedMs.exchange (clockExpectedMs);

    if (gap)
        published.resetRequested.exchange (1);
}

// Runs once per host block, at its first chunk: the host gives one position per block, so
// the pieces a block is cut into (while a parameter glides) never look like a timeline jump.
void Engine::trackTransport (const HostTransport& transport, int numSamples) noexcept
{
    const bool offline = transport.offline;
    const bool playing = transport.playing && offline;

    bool resetDue = false;
    if (offline)
    {
        // A reset is due on the switch to offline rendering and whenever playback starts while
        // offline.
        resetDue = ! wasOffline || (playing && ! wasPlaying);
        trackOfflinePosition (transport, numSamples, resetDue);
    }
    else
    {
        // Real time forgets the position, so the first offline block is not compared with an old
        // one.
        positionContinuous = hadPosition = false;
    }

    wasPlaying = playing;
    wasOffline = offline;

    if (resetDue)
    {
        resetDspAndLink();
        armOutputSettle (true);
        published.transportResetCount.fetch_add (1);
        published.lastResetPosition.store (transport.hasPosition ? transport.position : -2);
    }
}

void Engine::trackOfflinePosition (const HostTransport& transport, int numSamples, bool& resetDue) noexcept
{
    if (! transport.hasPosition)
    {
        positionContinuous = hadPosition = false;
        return;
    }

    const juce::int64 pos = transport.position;
    // A host may repeat a position over several blocks. The expectation still grows: two
    // 512-sample blocks at position 0 expect 1024 next, and a block at 1024 then counts as
    // continuous.
    if (hadPosition && pos == lastPosition)
    {
        expectedPosition += numSamples;
    }
    else if (hadPosition && std::abs (pos - expectedPosition) <= 1)
    {
        positionContinuous = true;
        expectedPosition = pos + numSamples;
    }
    else
    {
        // A jump resets only after the position has been seen to run on. After 0, 512 and then
        // 5000 a reset is due, but a further jump straight to 9000 adds none, because continuity
        // has not been seen again.
        if (hadPosition && positionContinuous)
            resetDue = true;
        positionContinuous = false;
        expectedPosition = pos + numSamples;
    }
    lastPosition = pos;
    hadPosition = true;
}

// Both channels' envelopes in one loop, so that their serial chains overlap; each channel
// takes the same operations in the same order as alone.
template <int channels>
void Engine::followInputLevels (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    double env[channels];
    const double* x[channels];
    for (int k = 0; k < channels; ++k)
    {
        // The envelopes are worked on in locals and written back after the loop, so each follower
        // carries on from where the last chunk left it.
        env[k] = inputLevelEnvelopes[(size_t) k];
        x[k] = buffer.getReadPointer (k);
    }
    const double coefficient = inputLevelCoefficient;
    for (int i = 0; i < numSamples; ++i)
        for (int k = 0; k < channels; ++k)
            env[k] += (std::abs (x[k][i]) - env[k]) * coefficient;
    for (int k = 0; k < channels; ++k)
        inputLevelEnvelopes[(size_t) k] = env[k];
}

void Engine::measureInputLevels (const juce::AudioBuffer<double>& buffer, int numSamples, int channels) noexcept
{
    // followInputLevels does no range checks of its own; this test and the count below keep it
    // within the buffer and the envelope array.
    if (numSamples < 1 || channels < 1)
        return;

    const int count = juce::jmin (channels, (int) inputLevelEnvelopes.size(), buffer.getNumChannels());
    // Only the first two channels' levels are shown, so only they are followed.
    if (count >= 2)
        followInputLevels<2> (buffer, numSamples);
    else if (count == 1)
        followInputLevels<1> (buffer, numSamples);

    auto toDb = [] (double env) { return env <= 1.0e-12 ? -140.0f : (float) juce::jmax (-150.0, 20.0 * std::log10 (env)); };

    if (count > 0)
    {
        published.inputLevelLeft.store (toDb (inputLevelEnvelopes[0]), std::memory_order_relaxed);
        // A mono input shows its one level on both sides.
        published.inputLevelRight.store (toDb (inputLevelEnvelopes[(size_t) (count > 1 ? 1 : 0)]), std::memory_order_relaxed);
    }
}
