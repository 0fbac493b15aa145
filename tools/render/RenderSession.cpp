#include "RenderSession.h"

#include <ebur128.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace render
{
namespace
{
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    juce::int64 position = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setIsPlaying (true);
        info.setBpm (120.0);
        return info;
    }
};

// Loudness by an independent implementation, so the readouts never come from the code under test.
class LoudnessMeasure
{
public:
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
        l.truePeak = peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
        return l;
    }

private:
    ebur128_state* state;
    std::vector<float> interleaved;
};

juce::String jsonNumber (double v)
{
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

    if (error.isNotEmpty())
        return "{\"error\": " + juce::JSON::toString (error) + "}";

    return "{\"input\": " + loudness (input) + ", \"output\": " + loudness (output)

           + ", \"latencySamples\": " + juce::String (latencySamples) + ", \"samples\": " + juce::String (samples)
           + ", \"sampleRate\": " + jsonNumber (sampleRate) + ", \"channels\": " + juce::String (channels) + "}";
}

std::optional<Options> parseArguments (const juce::StringArray& args, juce::String& error)
{
    Options o;
    o.bundlePath = TIDEWELL_VST3_BUNDLE_PATH;
    error.clear();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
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

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (auto stream = options.input.createInputStream())
        reader.reset (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
    {
        result.error = "Cannot read WAV file " + options.input.getFullPathName();
        return result;
    }

    result.sampleRate = reader->sampleRate;
    result.channels = (int) reader->numChannels;
    result.samples = reader->lengthInSamples;

    juce::AudioBuffer<float> audio (result.channels, (int) result.samples);
    reader->read (&audio, 0, (int) result.samples, 0, true, true);

    juce::String error;
    auto plugin = hostkit::loadPlugin (options.bundlePath, result.sampleRate, options.blockSize, error);
    if (plugin == nullptr)
    {
        result.error = error;
        return result;
    }

    const auto set = juce::AudioChannelSet::canonicalChannelSet (result.channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (set.isDisabled() || ! plugin->setBusesLayout (layout))
    {
        result.error = "The plug-in refuses " + juce::String (result.channels) + " channels";
        return result;
    }

    for (const auto& id : options.parameters.getAllKeys())
    {
        if (! hostkit::setPlainValue (*plugin, id, options.parameters[id].getDoubleValue()))
        {
            result.error = "No parameter with id " + id;
            return result;
        }
    }

    FixedPlayHead playHead;
    if (options.startSeconds)
    {
        playHead.position = (juce::int64) std::llround (*options.startSeconds * result.sampleRate);
        plugin->setPlayHead (&playHead);
    }

    plugin->setNonRealtime (! options.realtime);
    plugin->prepareToPlay (result.sampleRate, options.blockSize);
    result.latencySamples = plugin->getLatencySamples();

    LoudnessMeasure in (result.channels, result.sampleRate), out (result.channels, result.sampleRate);

    juce::MidiBuffer midi;
    for (int start = 0; start < (int) result.samples; start += options.blockSize)
    {
        const int n = juce::jmin (options.blockSize, (int) result.samples - start);
        in.add (audio, start, n);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), result.channels, start, n);
        plugin->processBlock (view, midi);
        out.add (audio, start, n);
        playHead.position += n;
    }

    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    result.input = in.result();
    result.output = out.result();

    options.output.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (auto stream = options.output.createOutputStream())
        writer.reset (wav.createWriterFor (stream.release(), result.sampleRate, (unsigned) result.channels, 32, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        result.error = "Cannot write WAV file " + options.output.getFullPathName();

    return result;
}

} // namespace render
