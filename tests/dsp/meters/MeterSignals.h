/*
 * Builds test signals in memory, plays them to a meter in blocks and measures the same samples
 * with libebur128. The generators return one vector per channel, which feed passes on as buffers
 * that point into it and Reference interleaves for the library. A test reads both sides once the
 * same samples have gone in. The signals depend only on their arguments, so a run can be repeated.
 */
#pragma once

#include <ebur128.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

// Test programmes for the meters and the independent loudness reference they are compared with.
namespace metersignals
{
/** One vector of samples per channel. */
using Programme = std::vector<std::vector<double>>;

inline double dbToGain (double db)
{
    return std::pow (10.0, db / 20.0);
}

/** A sine of peak level dbfs; phase in radians at sample 0. */
inline std::vector<double> sine (double rate, double frequency, double dbfs, double seconds, double phase = 0.0)
{
    // Rounded, since a product such as 44100 * 20.1 may land just below a whole number and
    // truncation would lose a sample.
    const auto n = static_cast<size_t> (std::llround (rate * seconds));
    std::vector<double> x (n);
    const double a = dbToGain (dbfs);
    for (size_t i = 0; i < n; ++i)
        x[i] = a * std::sin (2.0 * std::numbers::pi * frequency * static_cast<double> (i) / rate + phase);
    return x;
}

/** Pink noise (Kellet's filter over white Gaussian noise), scaled to the given RMS level. */
inline std::vector<double> pinkNoise (double rate, double rmsDbfs, double seconds, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> white (0.0, 1.0);
    const auto n = static_cast<size_t> (std::llround (rate * seconds));
    std::vector<double> x (n);
    // The filter starts from silence, and its coefficients are the same at every sample rate.
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    double energy = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = white (random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        x[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        // Set after x[i] is formed, so b6 adds the previous sample's white noise.
        b6 = w * 0.115926;
        energy += x[i] * x[i];
    }
    // The level can be set only when the energy of the whole signal is known, hence the second
    // pass.
    const double scale = dbToGain (rmsDbfs) / std::sqrt (energy / static_cast<double> (n));
    for (auto& v : x)
        v *= scale;
    return x;
}

inline std::vector<double> concat (const std::vector<std::vector<double>>& parts)
{
    std::vector<double> x;
    for (const auto& p : parts)
        x.insert (x.end(), p.begin(), p.end());
    return x;
}

/** A stereo 1 kHz programme: segments of (level dBFS, seconds) on both channels. */
inline Programme stereoToneSequence (double rate, const std::vector<std::pair<double, double>>& segments, double frequency = 1000.0)
{
    // Each segment starts at phase 0. At 1 kHz a segment of whole milliseconds ends on a full
    // cycle, so the joints step in level but not in phase.
    std::vector<std::vector<double>> parts;
    for (const auto& [db, seconds] : segments)
        parts.push_back (sine (rate, frequency, db, seconds));
    const auto x = concat (parts);
    return { x, x };
}

/** Feeds a programme in chunks as a host would, through a buffer that refers to it. */
inline void feed (Programme& programme, int chunk, const std::function<void (const juce::AudioBuffer<double>&, int)>& process)
{
    // The length comes from the first channel, so the others must be at least as long. Without
    // channels, process is not called.
    const int channels = static_cast<int> (programme.size());
    const int length = channels > 0 ? static_cast<int> (programme[0].size()) : 0;
    std::vector<double*> pointers (static_cast<size_t> (channels));
    for (int start = 0; start < length; start += chunk)
    {
        // The last block may be shorter: 882000 samples in chunks of 512 end with one of 336.
        const int n = std::min (chunk, length - start);
        for (int c = 0; c < channels; ++c)
            pointers[static_cast<size_t> (c)] = programme[static_cast<size_t> (c)].data() + start;
        const juce::AudioBuffer<double> view (pointers.data(), channels, n);
        process (view, n);
    }
}

/** libebur128 over the same programme. */
class Reference
{
public:
    // The channel count is the map's size. Each reading offered below needs its mode requested
    // here.
    Reference (double rate, const std::vector<int>& channelMap)
        : state (ebur128_init (static_cast<unsigned> (channelMap.size()),
                               static_cast<unsigned long> (rate),
                               EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA))
    {
        for (size_t c = 0; c < channelMap.size(); ++c)
            ebur128_set_channel (state, static_cast<unsigned> (c), channelMap[c]);
    }

    ~Reference() { ebur128_destroy (&state); }
    // The object owns the library state, and a copy would destroy it a second time.
    Reference (const Reference&) = delete;
    Reference& operator= (const Reference&) = delete;

    // May be called repeatedly to continue the same measurement. The programme needs as many
    // channels as the map, all of one length. Sample i of channel c goes to i * channels + c.
    void add (const Programme& programme)
    {
        const size_t channels = programme.size();
        const size_t length = programme[0].size();
        std::vector<double> interleaved (channels * length);
        for (size_t i = 0; i < length; ++i)
            for (size_t c = 0; c < channels; ++c)
                interleaved[i * channels + c] = programme[c][i];
        ebur128_add_frames_double (state, interleaved.data(), length);
    }

    // Reading does not end the measurement: more audio can be added afterwards, and the next
    // reading includes it.
    double momentary() { return query (&ebur128_loudness_momentary); }
    double shortTerm() { return query (&ebur128_loudness_shortterm); }
    double integrated() { return query (&ebur128_loudness_global); }
    double range() { return query (&ebur128_loudness_range); }

    static std::vector<int> stereo() { return { EBUR128_LEFT, EBUR128_RIGHT }; }

private:
    double query (int (*f) (ebur128_state*, double*))
    {
        double v = 0.0;
        f (state, &v);
        return v;
    }

    ebur128_state* state;
};

} // namespace metersignals
