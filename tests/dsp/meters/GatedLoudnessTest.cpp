#include "dsp/meters/GatedLoudness.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
double lufs (double power)
{
    return power > 1.0e-20 ? 10.0 * std::log10 (power) - (double)0.691f : -140.0;
}

double power (double lufsValue)
{
    return std::pow (10.0, (lufsValue + (double)0.691f) / 10.0);
}

// The integrated loudness written out plainly: every gating block kept, both gates applied to the list.
struct ExactList
{
    std::vector<double> kept;
    double sum = 0.0;

    void add (double p)
    {
        if (lufs (p) > -70.0)
            kept.push_back (p), sum += p;
    }

    double integrated() const
    {
        if (kept.empty())
            return -140.0;
        const double gate = power (lufs (sum / (double)kept.size()) - 10.0);
        double gated = 0.0;
        double count = 0.0;
        for (const double p : kept)
            if (p >= gate)
                gated += p, count += 1.0;
        return lufs (gated / count);
    }
};

// 100 ms block powers of the meter tests' programmes, an hour of each, as the meters see them.
struct Programme
{
    const char* label;
    std::function<double (int)> blockLufs;
};

std::vector<Programme> programmes()
{
    auto noise = std::make_shared<std::mt19937> (7);
    auto spread = std::make_shared<std::normal_distribution<double>> (0.0, 1.2);
    return {
        // Tone levels stepping every ten minutes.
        {"tone steps",
         [] (int k)
         {
             constexpr double levels[] = {-23.0, -36.0, -20.0, -30.0, -26.0, -72.0};
             return levels[(k / 6000) % 6];
         }},
        // -36, -23, -36 dBFS in turns of ten and sixty seconds, with silence under the gate between.
        {"tone sequence",
         [] (int k)
         {
             const int s = (k / 10) % 90;
             return s < 10 ? -36.0 : (s < 70 ? -23.0 : (s < 80 ? -36.0 : -90.0));
         }},
        // Pink noise: block loudness scattered around its level.
        {"pink noise", [noise, spread] (int) { return -20.0 + (*spread) (*noise); }},
        // A programme moving through 30 dB in slow waves, with quiet gaps below the gate.
        {"moving programme",
         [] (int k)
         {
             const double db = -30.0 + 15.0 * std::sin (0.013 * k) + 6.0 * std::sin (0.071 * k);
             return (k % 97) < 5 ? -100.0 : db;
         }},
    };
}
} // namespace

TEST (GatedLoudness, AgreesWithTheExactListOverTheFirstHour)
{
    constexpr int hour = 36000;
    for (const auto& programme : programmes())
    {
        SCOPED_TRACE (programme.label);
        k4748dsp::GatedLoudness gated;
        gated.prepare();
        ExactList exact;
        std::vector<double> blocks;
        double worst = 0.0;
        for (int k = 0; k < hour + 3; ++k)
        {
            blocks.push_back (power (programme.blockLufs (k)));
            if (blocks.size() < 4)
                continue;
            const auto n = blocks.size();
            const double m = (blocks[n - 1] + blocks[n - 2] + blocks[n - 3] + blocks[n - 4]) / 4.0;
            gated.add (m);
            exact.add (m);
            if (k % 7 == 0 || k < 200)
                worst = std::max (worst, std::abs (gated.integrated() - exact.integrated()));
        }
        EXPECT_EQ (gated.getCount(), (std::int64_t)exact.kept.size());
        EXPECT_LT (worst, 0.02);
        EXPECT_GT (exact.integrated(), -70.0) << "the programme must pass the gates";
    }
}

TEST (GatedLoudness, AGateInsideOneLevelSplitsNothing)
{
    // 100 loud blocks and 1000 quiet ones, 20 dB apart, put the relative gate 0.002 LU above or
    // below the quiet level, inside its bin: the quiet blocks all sit on one power, so the
    // list's answer (all of them out, or all in) is the histogram's too.
    const double quietLufs = -40.005; // a bin's centre
    const double share = 100.0 / 1100.0;
    for (const double side : {1.0, -1.0})
    {
        const double meanOverQuiet = 10.0 * (1.0 + side * 5.0e-4);
        const double loudOverQuiet = (meanOverQuiet - 1.0 + share) / share;
        const double loud = power (quietLufs) * loudOverQuiet;
        k4748dsp::GatedLoudness gated;
        gated.prepare();
        ExactList exact;
        for (int k = 0; k < 1100; ++k)
        {
            const double p = k % 11 == 0 ? loud : power (quietLufs);
            gated.add (p);
            exact.add (p);
        }
        const double expected = side > 0.0 ? lufs (loud) : lufs (power (quietLufs) * meanOverQuiet);
        EXPECT_NEAR (exact.integrated(), expected, 1.0e-9) << side;
        EXPECT_NEAR (gated.integrated(), expected, 1.0e-9) << side;
    }
}

TEST (GatedLoudness, KeepsCountingPastAnyLengthWithoutAllocating)
{
    k4748dsp::GatedLoudness gated;
    gated.prepare();
    EXPECT_EQ (gated.integrated(), -140.0);
    // Ten hours at -30 LUFS, then ten at -20: the reading follows the whole programme.
    const double quiet = power (-30.0);
    const double loud = power (-20.0);
    testsupport::ScopedAllocationCounter counter;
    for (int k = 0; k < 360000; ++k)
        gated.add (quiet);
    for (int k = 0; k < 360000; ++k)
        gated.add (loud);
    const double reading = gated.integrated();
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (gated.getCount(), 720000);
    // The ungated mean reads -22.6 LUFS, so both halves pass the gate at -32.6.
    EXPECT_NEAR (reading, lufs ((quiet + loud) / 2.0), 1.0e-6);

    gated.reset();
    EXPECT_EQ (gated.getCount(), 0);
    EXPECT_EQ (gated.integrated(), -140.0);
    gated.add (power (-80.0));
    EXPECT_EQ (gated.getCount(), 0) << "under the absolute gate";
    gated.add (power (-23.0));
    EXPECT_NEAR (gated.integrated(), -23.0, 1.0e-9);
}
