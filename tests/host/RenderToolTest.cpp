/*
 * Drives the render tool from argument list to result, using sine files made on the spot. Each
 * test writes a WAV into a temporary folder, parses arguments into options, runs them and checks
 * the measurements, the error text or the written samples. Parsing and running report failure
 * separately: the parser returns no options and fills a string, while a run carries its error in
 * the result.
 */
#include "RenderSession.h"
#include "WavFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr double rate = 48000.0;

juce::File writeSine (const juce::File& file, int channels, double seconds, double frequency, double dbfs)
{
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (channels, n);
    // dbfs is the peak level, not the RMS: -20 gives an amplitude of 0.1. All channels get the
    // same signal.
    const double amplitude = std::pow (10.0, dbfs / 20.0);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            buffer.setSample (ch, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate)));

    juce::WavAudioFormat wav;
    // A JUCE output stream on an existing file appends to it, so an old file has to go first.
    file.deleteFile();
    // The writer takes over the released stream. Its destruction on return completes the file, so
    // the caller can read it at once.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned) channels, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, n);
    return file;
}

// createTempFile only picks an unused name, hence the explicit createDirectory. The destructor
// also runs when an ASSERT leaves the test early, so nothing stays on disk.
struct RenderFolder
{
    juce::File dir = juce::File::createTempFile ("render");
    RenderFolder() { dir.createDirectory(); }
    ~RenderFolder() { dir.deleteRecursively(); }
};
} // namespace

TEST (RenderTool, RendersAFileAndMeasuresBothEnds)
{
    RenderFolder folder;
    const auto in = writeSine (folder.dir.getChildFile ("in.wav"), 2, 6.0, 1000.0, -20.0);
    const auto out = folder.dir.getChildFile ("out.wav");

    juce::String error;
    auto options = render::parseArguments ({ "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--block", "300",
                                             "--start-seconds", "-2", "nv_k4748_k47in_btn=0", "nv_k4748_k48in_btn=0" },
                                           error);
    ASSERT_TRUE (options.has_value()) << error;
    EXPECT_EQ (options->blockSize, 300);
    // An ASSERT, because the next line dereferences the value.
    ASSERT_TRUE (options->startSeconds.has_value());
    EXPECT_EQ (*options->startSeconds, -2.0);

    const auto result = render::run (*options);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    EXPECT_TRUE (out.existsAsFile());
    EXPECT_EQ (result.channels, 2);
    // 6 s at 48 kHz is 288000 samples: the latency must not lengthen the output.
    EXPECT_EQ (result.samples, (juce::int64) (6.0 * rate));
    EXPECT_EQ (result.latencySamples, 3);

    // A stereo 1 kHz sine at -20 dBFS reads -20 LUFS; with both engines out only the
    // oversampler's round trip remains (its flatness is tested with the oversampler itself).
    EXPECT_NEAR (result.input.integrated, -20.0, 0.1);
    EXPECT_NEAR (result.output.integrated, result.input.integrated, 0.15);
    // Peak and loudness share the figure -20 for this signal: each channel's RMS lies 3 dB below
    // its peak, and summing two equal channels adds the 3 dB back.
    EXPECT_NEAR (result.output.truePeak, -20.0, 0.2);

    const auto json = juce::JSON::parse (result.toJson());
    // The tolerance leaves room for rounding in the JSON text.
    EXPECT_NEAR ((double) json["output"]["integrated"], result.output.integrated, 0.001);
    EXPECT_EQ ((int) json["latencySamples"], 3);

    // Six seconds through both 8x stages cannot take no time at all.
    EXPECT_GT (result.processCpuSeconds, 0.0);
    EXPECT_NEAR ((double) json["processCpuSeconds"], result.processCpuSeconds, 1.0e-4);
}

TEST (RenderTool, RefusesBadArgumentsAndUnknownParameters)
{
    juce::String error;
    EXPECT_FALSE (render::parseArguments ({ "--in", "a.wav" }, error).has_value());
    EXPECT_FALSE (error.isEmpty());
    // Both paths are given from here on, so the refusal has to come from the extra argument.
    EXPECT_FALSE (render::parseArguments ({ "--in", "a.wav", "--out", "b.wav", "--block", "0" }, error).has_value());
    EXPECT_FALSE (render::parseArguments ({ "--in", "a.wav", "--out", "b.wav", "--bogus" }, error).has_value());

    RenderFolder folder;
    const auto in = writeSine (folder.dir.getChildFile ("in.wav"), 2, 0.5, 440.0, -12.0);
    auto options = render::parseArguments ({ "--in", in.getFullPathName(), "--out", folder.dir.getChildFile ("o.wav").getFullPathName(),
                                             "nv_no_such_param=1" },
                                           error);
    // An unknown parameter name passes the parser and is reported only by the run.
    ASSERT_TRUE (options.has_value());
    EXPECT_TRUE (render::run (*options).error.contains ("nv_no_such_param"));

    // The bad parameter is removed so that the missing input is the one error left to report.
    options->parameters.clear();
    options->input = folder.dir.getChildFile ("missing.wav");
    EXPECT_TRUE (render::run (*options).error.startsWith ("Cannot read"));
}

TEST (RenderTool, SixteenChannelsRenderAsNinePointOnePointSix)
{
    // A host offers 9.1.6 for a 16-channel file; bypassed, the file comes back delayed by the latency only.
    RenderFolder folder;
    const auto in = writeSine (folder.dir.getChildFile ("in.wav"), 16, 1.0, 500.0, -12.0);
    const auto out = folder.dir.getChildFile ("out.wav");
    juce::String error;
    auto options = render::parseArguments ({ "--in", in.getFullPathName(), "--out", out.getFullPathName(), "nv_k4748_bypass_btn=1" }, error);
    ASSERT_TRUE (options.has_value()) << error;

    const auto result = render::run (*options);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    EXPECT_EQ (result.channels, 16);

    const auto before = render::readWav (in), after = render::readWav (out);
    ASSERT_TRUE (before && after);
    ASSERT_EQ (after->audio.getNumChannels(), 16);
    // Output sample i is compared with input sample i - latency; with a latency of 3, output 3 is
    // matched with input 0. The samples before that have no counterpart and are skipped.
    float worst = 0.0f;
    for (int ch = 0; ch < 16; ++ch)
        for (int i = result.latencySamples; i < after->audio.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (after->audio.getSample (ch, i) - before->audio.getSample (ch, i - result.latencySamples)));
    // Exact equality is intended: a bypassed render may not change a single sample value, not even
    // by rounding.
    EXPECT_EQ (worst, 0.0f);
}
