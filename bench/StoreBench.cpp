/*
 * Times the preset store: folding text for search, reading and writing a small preset file, and
 * measuring the nesting depth of a long XML text. The read and write benchmarks share one file in
 * the temp directory, made by whichever of them asks for it first.
 */
#include "store/PresetFile.h"
#include "store/SearchFolding.h"
#include "store/XmlGuard.h"

#include <benchmark/benchmark.h>

namespace
{
juce::String presetLikeText()
{
    // The literals are split after \x9f and \xbc because the next letters, e and c, are hex digits
    // and would otherwise be taken into the escape.
    return juce::String::fromUTF8 ("Warm Stra\xc3\x9f" "e Pad \xe2\x80\x94 MID Saved in MID mode. \xc3\x84rger \xc5\x92uvre bass, warm, dark ")
           .repeatedString (juce::String::fromUTF8 ("Br\xc3\xbc" "cke Vocal Bus "), 20);
}

void foldPresetText (benchmark::State& state)
{
    const auto text = presetLikeText();
    for (auto _ : state)
        benchmark::DoNotOptimize (k4748p::foldForSearch (text));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (foldPresetText);

juce::File writeTypicalPreset()
{
    // The static runs the lambda once per process; later calls return the same path without
    // writing. The Uuid keeps separate runs from sharing a file.
    static const auto file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tidewell-bench-" + juce::Uuid().toString() + ".K4748Preset");
        k4748p::ValueRecord record;
        record.note = "Loud and clean for the bus.";
        record.tags = { "bus", "loud" };
        for (const char* id : { "nv_k47_gain_s", "nv_k47_composure_s", "nv_k47_grip_s", "nv_k47_energy_s", "nv_k47_foresight_s",
                                "nv_k47_ceiling_s", "nv_k47_trim_s", "nv_k48_drive_s", "nv_k48_flavor_s", "nv_k48_trim_s",
                                "nv_k4748_bypass_btn", "nv_k4748_k47in_btn", "nv_k4748_k48in_btn" })
            record.values[id] = 0.5f;
        record.extras["nv_k47_grstrip_maxrange"] = "-6";
        k4748p::writePresetFile (f, record, nullptr, false);
        return f;
    }();
    return file;
}

void readTypicalPreset (benchmark::State& state)
{
    const auto file = writeTypicalPreset();
    for (auto _ : state)
    {
        // A fresh record per pass, so no read starts with values left by the one before.
        k4748p::ValueRecord record;
        benchmark::DoNotOptimize (k4748p::readPresetFile (file, record));
    }
}
BENCHMARK (readTypicalPreset);

void writeTypicalPresetSafely (benchmark::State& state)
{
    const auto file = writeTypicalPreset();
    k4748p::ValueRecord record;
    // Filled once outside the loop; each pass then writes over the file that already exists.
    k4748p::readPresetFile (file, record);
    for (auto _ : state)
        benchmark::DoNotOptimize (k4748p::writePresetFile (file, record, nullptr, false));
}
BENCHMARK (writeTypicalPresetSafely)->Unit (benchmark::kMicrosecond);

void nestingWalkOfAMebibyte (benchmark::State& state)
{
    juce::String text ("<r>");
    // 32 characters * 30000 + 7 for the root tags = 960007 bytes. Nothing nests deeper than one
    // element inside r, so the length sets the work, not the depth.
    text << juce::String ("<a x=\"1\"/><b>text &amp; more</b>").repeatedString ("<a x=\"1\"/><b>text &amp; more</b>", 30000);
    text << "</r>";
    for (auto _ : state)
        benchmark::DoNotOptimize (k4748p::xmlNestingDepth (text));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (nestingWalkOfAMebibyte)->Unit (benchmark::kMillisecond);
} // namespace
