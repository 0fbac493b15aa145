/*
 * Compares the vector kernels of HalfBandFilter bit for bit, first AVX-512 against AVX2, then each
 * against a scalar chain of std::fma. Both tests take their input from testSignal. The first sends
 * it through run, where one stage interpolates and then decimates each block so that its histories
 * carry over, and sameBits finds the first difference. Coefficients, kernel and channel count are
 * set before any audio, and a test skips itself where the CPU lacks the instructions.
 */
#include "dsp/oversampling/HalfBandFilter.h"
#include "dsp/oversampling/OversamplerCoefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using Kernel = k4748dsp::HalfBandFilter::Kernel;

// AVX2 and FMA are asked for too, because the comparison also has to run the AVX2 kernel on the
// same machine.
bool cpuHasAvx512()
{
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

// Noise, silence, a step, full-scale clipping and huge values, block after block.
std::vector<double> testSignal (int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> white (0.0, 0.7);
    std::vector<double> x ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        // Parts of 997 samples do not line up with the block sizes, so the changes fall at varying
        // places within a block. In 4096 samples the huge part starts at 3988 and gets 108 of
        // them.
        const int part = (i / 997) % 5;
        x[(size_t) i] = part == 0   ? white (random)
                        : part == 1 ? 0.0
                        : part == 2 ? 0.75
                        : part == 3 ? std::clamp (4 * white (random), -1.0, 1.0)
                                    : 1.0e150 * white (random);
    }
    return x;
}

struct Run
{
    // The joined outputs of all blocks: two samples per input sample in up, one in down.
    std::vector<double> up, down;
};

// Runs interpolate then decimate over the signal in uneven blocks, all outputs kept.
Run run (const double* taps, int count, Kernel kernel, const std::vector<double>& x, const std::vector<int>& blocks)
{
    k4748dsp::HalfBandFilter stage;
    stage.setCoefficients (taps, count);
    stage.setKernel (kernel);
    // Two channels are prepared but only channel 1 is run, so the histories used are not the first
    // ones in the stage.
    stage.prepare (2);
    Run r;
    size_t start = 0;
    for (size_t call = 0; start < x.size(); ++call)
    {
        const int n = (int) std::min (x.size() - start, (size_t) blocks[call % blocks.size()]);
        std::vector<double> up ((size_t) (2 * n)), down ((size_t) n);
        stage.interpolateChannel (1, x.data() + start, n, up.data());
        stage.decimateChannel (1, up.data(), 2 * n, down.data());
        r.up.insert (r.up.end(), up.begin(), up.end());
        r.down.insert (r.down.end(), down.begin(), down.end());
        start += (size_t) n;
    }
    return r;
}

// Compares bytes because == would accept 0.0 for -0.0 and reject two identical NaNs. On failure,
// first is the index of the difference, or the shorter length if only the sizes differ.
bool sameBits (const std::vector<double>& a, const std::vector<double>& b, size_t& first)
{
    for (first = 0; first < a.size() && first < b.size(); ++first)
        if (std::memcmp (&a[first], &b[first], sizeof (double)) != 0)
            return false;
    return a.size() == b.size();
}
} // namespace

// The AVX-512 kernels must give the AVX2 kernels' bits: same multiply-adds per output, wider registers.
TEST (HalfBandKernels, Avx512GivesTheAvx2Bits)
{
    if (! cpuHasAvx512())
        GTEST_SKIP() << "no AVX-512F here";
    ASSERT_EQ (k4748dsp::HalfBandFilter::bestKernel(), Kernel::avx512);

    using namespace k4748dsp::oversamplercoefficients;
    // The three stages, plus tap counts whose phases are no whole groups of eight.
    std::vector<std::vector<double>> tapSets = {{table.begin(), table.begin() + stage1Taps},
                                                {table.begin() + stage1Taps, table.begin() + stage1Taps + stage2Taps},
                                                {table.begin() + stage1Taps + stage2Taps, table.end()}};
    std::mt19937 random (3);
    std::uniform_real_distribution<double> tap (-0.3, 0.3);
    // The even and odd phases get 19 and 18 taps, 2 and 2, then 1 and none, which covers
    // remainders and an empty phase.
    for (int count : {37, 4, 1})
    {
        tapSets.emplace_back ((size_t) count);
        for (auto& t : tapSets.back())
            t = tap (random);
    }

    const std::vector<int> blockLists[] = {{512}, {1, 7, 16, 17, 31, 64, 65, 255, 256, 257, 600, 513, 2048}, {63, 129, 1000}};
    const auto x = testSignal (20000, 9);
    for (const auto& taps : tapSets)
        for (const auto& blocks : blockLists)
        {
            const auto wide = run (taps.data(), (int) taps.size(), Kernel::avx512, x, blocks);
            const auto narrow = run (taps.data(), (int) taps.size(), Kernel::avx2, x, blocks);
            size_t at = 0;
            EXPECT_TRUE (sameBits (wide.up, narrow.up, at))
                << taps.size() << " taps, block list of " << blocks.size() << ", up " << at;
            EXPECT_TRUE (sameBits (wide.down, narrow.down, at))
                << taps.size() << " taps, block list of " << blocks.size() << ", down " << at;
        }
}

// Where a call's outputs fill whole vectors, each is a chain of fused multiply-adds, newest tap
// first, even phase before odd: a plain chain of std::fma gives the bits of the vector kernels.
TEST (HalfBandKernels, VectorKernelsAreChainsOfFusedMultiplyAdds)
{
    using namespace k4748dsp::oversamplercoefficients;
    const double* h = table.data() + stage1Taps; // 49 taps
    const int count = stage2Taps;
    const auto x = testSignal (4096, 4);
    std::vector<Kernel> kernels;
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        kernels.push_back (Kernel::avx2);
    if (cpuHasAvx512())
        kernels.push_back (Kernel::avx512);
    if (kernels.empty())
        GTEST_SKIP() << "no fused multiply-add here";

    // Down: y[m] = sum over taps of h[k] in[2m + 1 - k], two samples per step.
    std::vector<double> in (x.begin(), x.end());
    std::vector<double> expected (in.size() / 2);
    for (size_t m = 0; m < expected.size(); ++m)
    {
        double y = 0.0;
        for (int j = 0; 2 * j < count; ++j)
        {
            // For m = 0 the first pair reads in[1] and in[0]; from j = 1 on the index is negative
            // and reads zero, matching the silent history of a newly prepared stage.
            const long older = (long) (2 * m) - 2 * j; // b: the even-indexed input
            const double a = older + 1 >= 0 ? in[(size_t) (older + 1)] : 0.0;
            y = std::fma (h[2 * j], a, y);
            // With an odd tap count the last even-phase tap has no partner, so the final step adds
            // one product only.
            if (2 * j + 1 < count)
                y = std::fma (h[2 * j + 1], older >= 0 ? in[(size_t) older] : 0.0, y);
        }
        expected[m] = y;
    }

    for (auto kernel : kernels)
    {
        k4748dsp::HalfBandFilter stage;
        stage.setCoefficients (h, count);
        stage.setKernel (kernel);
        stage.prepare (1);
        std::vector<double> down (expected.size());
        // Each call turns 512 samples into 256 outputs, a whole number of vectors of four or eight
        // doubles, which the fused chain depends on.
        for (size_t start = 0; start < in.size(); start += 512)
            stage.decimateChannel (0, in.data() + start, 512, down.data() + start / 2);
        size_t at = 0;
        EXPECT_TRUE (sameBits (down, expected, at)) << (int) kernel << " at " << at;
    }
}
