// The bank poll's pass over a 2,500-preset bank: the first pass (2,000 reads, the rest left for
// the next), an unchanged pass (no reads), and how soon a running pass stops when asked.
#include "browser/BankIndex.h"
#include "store/PresetFile.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace
{
// The reader is a plain function with no state of its own, so its count lives here. Each iteration
// zeroes it, so the reported counter is the count of the last pass alone.
std::atomic<int> reads{0};

bool countingRead (const juce::File& file, k4748p::ValueRecord& record)
{
    // Relaxed order is enough: only the total matters, and no other data is published through it.
    reads.fetch_add (1, std::memory_order_relaxed);
    return k4748p::readPresetFile (file, record);
}

// Writes the 2,500 files on the first call only; the function-local static hands later callers the
// same folder.
const juce::File& bank()
{
    static const juce::File root = []
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tidewell-bank-bench-" + juce::Uuid().toString());
        folder.createDirectory();
        const auto model = folder.getChildFile ("model.tmp");
        k4748p::ValueRecord record;
        record.note = "Loud and clean for the bus.";
        record.tags = {"bus", "loud"};
        for (const char* id : {"nv_k47_gain_s", "nv_k47_composure_s", "nv_k47_grip_s", "nv_k48_drive_s", "nv_k4748_bypass_btn"})
            record.values[id] = 0.5f;
        k4748p::writePresetFile (model, record, nullptr, false);
        for (int i = 0; i < 2500; ++i)
        {
            // A hundred presets per folder: 0 to 99 go to Folder 0, and 2499 goes to Folder 24.
            const auto sub = folder.getChildFile ("Folder " + juce::String (i / 100));
            sub.createDirectory();
            model.copyFileTo (sub.getChildFile ("Preset " + juce::String (i) + ".K4748Preset"));
        }
        model.deleteFile();
        return folder;
    }();
    // Made after the root, so gone before it: the bank is removed at exit.
    static const struct Cleanup
    {
        ~Cleanup() { root.deleteRecursively(); }
    } cleanup;
    return root;
}

void firstPass (benchmark::State& state)
{
    bankindex::setPresetReader (&countingRead);
    for (auto _ : state)
    {
        reads = 0;
        BankIndex index;
        benchmark::DoNotOptimize (bankindex::buildBankIndex (bank(), nullptr, index, nullptr));
        state.counters["unread"] = index.unreadCount;
    }
    state.counters["reads"] = reads.load();
    bankindex::setPresetReader (nullptr);
}
BENCHMARK (firstPass)->Unit (benchmark::kMillisecond)->Iterations (5);

void unchangedPass (benchmark::State& state)
{
    bankindex::setPresetReader (&countingRead);
    BankIndex first, complete;
    bankindex::buildBankIndex (bank(), nullptr, first, nullptr);
    // One pass stops at 2,000 reads, so a second one, given the first as its previous index, reads
    // the remaining 500. Only then can the timed passes run without reads.
    bankindex::buildBankIndex (bank(), nullptr, complete, &first);
    for (auto _ : state)
    {
        reads = 0;
        BankIndex index;
        benchmark::DoNotOptimize (bankindex::buildBankIndex (bank(), nullptr, index, &complete));
    }
    state.counters["reads"] = reads.load();
    bankindex::setPresetReader (nullptr);
}
BENCHMARK (unchangedPass)->Unit (benchmark::kMillisecond);

// From the exit request to the end of a first pass that is under way.
void stopRunningPass (benchmark::State& state)
{
    // Passes itself to the index build, which is how the exit request reaches the work under way.
    struct Pass : juce::Thread
    {
        Pass() : juce::Thread ("pass") {}
        void run() override
        {
            BankIndex index;
            bankindex::buildBankIndex (bank(), this, index, nullptr);
        }
    };

    // Builds the bank up front, so that no pass spends its 20 ms writing files.
    bank();
    for (auto _ : state)
    {
        state.PauseTiming();
        Pass pass;
        pass.startThread();
        juce::Thread::sleep (20);
        state.ResumeTiming();
        pass.signalThreadShouldExit();
        // No time limit: the measured span ends when run() has returned, and the thread object
        // must not be destroyed before that.
        pass.waitForThreadToExit (-1);
    }
}
// Real time, since the measuring thread mostly sleeps in the wait and CPU time would miss it.
BENCHMARK (stopRunningPass)->Unit (benchmark::kMicrosecond)->Iterations (20)->UseRealTime();
} // namespace
