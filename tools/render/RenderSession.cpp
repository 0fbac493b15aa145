/*
 * Renders one WAV file through a hosted plug-in and measures loudness on both sides of it.
 * parseArguments checks the command line, run does the work, and Result::toJson turns the outcome
 * into text. The whole file sits in one buffer that the plug-in overwrites, so run measures the
 * input, processes, and only then measures the output. Failures travel as text in an error string,
 * and a filled one makes toJson leave out the measurements.
 */
#include "RenderSession.h"

#include "WavFiles.h"
#include "platform/Platform.h"

#include <ebur128.h>

#include <cmath>

namespace render
{
namespace
{
// Loudness by an independent implementation, so the readouts never come from the code under test.
class LoudnessMeasure
{
public:
    // The mode flags decide what libebur128 gathers while frames are added; result can only ask
    // for figures whose mode was requested here.
    LoudnessMeasure (int channels, double sampleRate)
        : state (ebur128_init ((unsigned) channels, (unsigned long) sampleRate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK))
    {
    }

    ~LoudnessMeasure()
    {
        if (state != nullptr)
            ebur128_destroy (&state);
    }

    void add (const juce::AudioBuffer<float>& buffer, int start, int n)
    {
        interleaved.resize ((size_t) (n * buffer.getNumChannels()));
        // The library wants interleaved frames while JUCE keeps channels apart. In stereo, channel
        // 1 of frame 3 lands at index 3 * 2 + 1 = 7.
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                interleaved[(size_t) (i * buffer.getNumChannels() + ch)] = buffer.getSample (ch, start + i);
        ebur128_add_frames_float (state, interleaved.data(), (size_t) n);
    }

    Loudness result() const
    {
        Loudness l;
        ebur128_loudness_global (state, &l.integrated);
        ebur128_loudness_range (state, &l.range);
        double peak = 0.0;
        for (unsigned ch = 0; ch < state->channels; ++ch)
        {
            double p = 0.0;
            ebur128_true_peak (state, ch, &p);
            peak = std::max (peak, p);
        }
        // The library gives the peak as a linear amplitude: 0.5 becomes about -6.02 dB. Silence
        // has no finite level, so it is set to minus infinity, which jsonNumber prints as null.
        l.truePeak = peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
        return l;
    }

private:
    ebur128_state* state;
    std::vector<float> interleaved;
};

juce::String jsonNumber (double v)
{
    // JSON has no way to write infinity or NaN, so these become null.
    return std::isfinite (v) ? juce::String (v, 3) : juce::String ("null");
}

} // namespace

juce::String Result::toJson() const
{
    auto loudness = [] (const Loudness& l)
    {
        return "{\"integrated\": " + jsonNumber (l.integrated) + ", \"range\": " + jsonNumber (l.range)
               + ", \"truePeak\": " + jsonNumber (l.truePeak) + "}";
    };

    // JSON::toString adds the quotes and escapes the text, so paths with backslashes or quotes
    // stay valid JSON.
    if (error.isNotEmpty())
        return "{\"error\": " + juce::JSON::toString (error) + "}";

    return "{\"input\": " + loudness (input) + ", \"output\": " + loudness (output)

           + ", \"latencySamples\": " + juce::String (latencySamples) + ", \"samples\": " + juce::String (samples)
           + ", \"sampleRate\": " + jsonNumber (sampleRate) + ", \"channels\": " + juce::String (channels)
           + ", \"processCpuSeconds\": " + juce::String (processCpuSeconds, 4) + "}";
}

std::optional<Options> parseArguments (const juce::StringArray& args, juce::String& error)
{
    Options o;
    o.bundlePath = TIDEWELL_VST3_BUNDLE_PATH;
    error.clear();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Takes the following argument and moves i past it, so the loop does not read a value as
        // an option. At the end of the list it sets error, which the check at the foot of the loop
        // picks up before the empty value is used further.
        auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
            {
                error = a + " needs a value";
                return {};
            }
            return args[++i];
        };

        if (a == "--in")
            o.input = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--out")
            o.output = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--bundle")
            o.bundlePath = next();
        else if (a == "--block")
            o.blockSize = next().getIntValue();
        else if (a == "--realtime")
            o.realtime = true;
        else if (a == "--start-seconds")
            o.startSeconds = next().getDoubleValue();
        else if (a.containsChar ('=') && ! a.startsWith ("-"))
            o.parameters.set (a.upToFirstOccurrenceOf ("=", false, false), a.fromFirstOccurrenceOf ("=", false, false));
        else
            error = "Unknown argument: " + a;

        if (error.isNotEmpty())
            return std::nullopt;
    }

    // Text that is not a number reads as 0 from getIntValue, so a malformed block size is caught
    // by the range check too.
    if (o.input == juce::File() || o.output == juce::File())
        error = "Both --in and --out are needed";
    else if (o.blockSize < 1 || o.blockSize > 65536)
        error = "--block must be 1 to 65536";

    if (error.isNotEmpty())
        return std::nullopt;
    return o;
}

Result run (const Options& options)
{
    Result result;

    auto file = readWav (options.input);
    if (! file)
    {
        result.error = "Cannot read WAV file " + options.input.getFullPathName();
        return result;
    }

    auto& audio = file->audio;
    result.sampleRate = file->sampleRate;
    result.channels = audio.getNumChannels();
    result.samples = audio.getNumSamples();

    Setup setup;
    setup.bundlePath = options.bundlePath;
    setup.sampleRate = result.sampleRate;
    setup.blockSize = options.blockSize;
    setup.channels = result.channels;
    setup.realtime = options.realtime;
    setup.startSeconds = options.startSeconds;
    setup.parameters = options.parameters;

    // The reason for a failure is written straight into result.error, so the result can be
    // returned as it stands.
    auto plugin = HostedPlugin::create (setup, result.error);
    if (plugin == nullptr)
        return result;
    // Only reported: nothing below shifts the output by this latency, and the written file has as
    // many samples as the input.
    result.latencySamples = plugin->getLatencySamples();

    LoudnessMeasure in (result.channels, result.sampleRate), out (result.channels, result.sampleRate);

    // The analyses run before and after the process calls, not between them, so the plug-in's
    // state stays in the caches from one call to the next as it does in the chain benchmark.
    const int total = (int) result.samples, blockSize = options.blockSize;
    // The last block may be short: 1100 samples in blocks of 512 run as 512, 512 and 76.
    for (int start = 0; start < total; start += blockSize)
        in.add (audio, start, juce::jmin (blockSize, total - start));

    for (int start = 0; start < total; start += blockSize)
    {
        // Only the process calls are timed, on this thread's clock as the benchmark times its own:
        // the message thread's work is not theirs.
        const auto before = platform::threadCpuSeconds();
        plugin->process (audio, start, juce::jmin (blockSize, total - start));
        result.processCpuSeconds += platform::threadCpuSeconds() - before;
    }

    for (int start = 0; start < total; start += blockSize)
        out.add (audio, start, juce::jmin (blockSize, total - start));

    // The processed audio and the latency are already held outside the plug-in, so it can go
    // before the results are gathered.
    plugin.reset();
    result.input = in.result();
    result.output = out.result();

    // A failed write sets error after all measuring is done, and toJson then reports the error
    // alone.
    if (! writeWav (options.output, audio, result.sampleRate))
        result.error = "Cannot write WAV file " + options.output.getFullPathName();

    return result;
}

} // namespace render
