/*
 * Reads a whole WAV file into a float buffer and writes a buffer out as 32-bit float WAV,
 * reporting failure by an empty optional or by false.
 */
#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace render
{
std::optional<WavAudio> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader;
    // The reader takes over the released stream, and the true flag has it deleted if no reader can
    // be made.
    if (auto stream = file.createInputStream())
        reader.reset (wav.createReaderFor (stream.release(), true));
    // AudioBuffer counts samples in int, so a longer file is refused before the length is narrowed
    // below.
    if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max())
        return std::nullopt;

    WavAudio result;
    result.sampleRate = reader->sampleRate;
    result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&result.audio, 0, result.audio.getNumSamples(), 0, true, true))
        return std::nullopt;
    return result;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::WavAudioFormat wav;
    file.deleteFile(); // a FileOutputStream appends to what is there
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (auto stream = file.createOutputStream())
        writer.reset (wav.createWriterFor (stream.release(), sampleRate, (unsigned) audio.getNumChannels(), 32, {}, 0));
    // A missing writer, a short write and a failed flush all end as false.
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) && writer->flush();
}

} // namespace render
