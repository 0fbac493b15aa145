/*
 * Times two path operations of the preset bank: turning a preset's file into its bank key and
 * back, and sorting a thousand made-up preset paths with the bank's own comparison.
 */
#include "store/BankFolders.h"
#include "store/BankKeys.h"
#include "store/BankRoot.h"

#include <benchmark/benchmark.h>

// The browser keys and sorts every preset of the bank on each re-read.
static void BM_BankKeyRoundTrip (benchmark::State& state)
{
    const auto file = k4748p::initBankRoot().getChildFile ("Mastering/Loud/Punchy bus 12.K4748Preset");
    for (auto _ : state)
    {
        const auto key = k4748p::bankKeyForFile (file);
        benchmark::DoNotOptimize (k4748p::fileForBankKey (key));
    }
}
BENCHMARK (BM_BankKeyRoundTrip);

static void BM_SortThousandBankPaths (benchmark::State& state)
{
    const auto root = k4748p::initBankRoot();
    juce::Array<juce::File> files;
    // A fixed seed gives the same thousand paths on every run. Drawn from 20 folders and 500
    // names, some can coincide, so the comparison may also meet equal paths.
    juce::Random random (1);
    for (int i = 0; i < 1000; ++i)
        files.add (root.getChildFile ("Folder " + juce::String (random.nextInt (20)) + "/Preset " + juce::String (random.nextInt (500))
                                      + ".K4748Preset"));

    for (auto _ : state)
    {
        // Sorts a fresh copy, or later iterations would time an array already in order.
        auto copy = files;
        std::sort (copy.begin(), copy.end(), [] (const juce::File& a, const juce::File& b) { return k4748p::compareBankPaths (a, b) < 0; });
        benchmark::DoNotOptimize (copy.getFirst());
    }
}
BENCHMARK (BM_SortThousandBankPaths)->Unit (benchmark::kMillisecond);
