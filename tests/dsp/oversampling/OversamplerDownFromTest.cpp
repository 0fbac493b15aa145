#include "dsp/oversampling/Oversampler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

// Decimating another stream's 8x buffer in place must equal copying it in and decimating, bit
// for bit, over blocks of several lengths (the histories carry over), with a source that has
// fewer channels than the stream (the rest come from the stream's own buffer).
TEST (Oversampler, DecimatingFromAnotherBufferEqualsCopyingItIn)
{
    constexpr int channels = 3, maxBlock = 300;
    k4748dsp::Oversampler source, copied, direct;
    for (auto* os : {&source, &copied, &direct})
        os->prepare (48000.0, maxBlock, channels);

    std::mt19937 random (8);
    std::normal_distribution<double> white (0.0, 0.5);
    juce::AudioBuffer<double> in (channels, maxBlock), outCopied (channels, maxBlock), outDirect (channels, maxBlock);
    juce::AudioBuffer<double> narrowSource (2, 8 * maxBlock);

    for (const int n : {300, 17, 1, 256, 299, 64})
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                in.setSample (c, i, i % 50 < 25 ? white (random) : 0.3);
        source.processUp (in, n);
        const auto& up = source.getOversampledBuffer();
        for (int c = 0; c < channels; ++c)
        {
            std::copy_n (up.getReadPointer (c), 8 * n, copied.getOversampledBuffer().getWritePointer (c));
            if (c < 2)
                std::copy_n (up.getReadPointer (c), 8 * n, narrowSource.getWritePointer (c));
            else
                std::copy_n (up.getReadPointer (c), 8 * n, direct.getOversampledBuffer().getWritePointer (c));
        }

        copied.processDown (outCopied, n);
        direct.processDownFrom (narrowSource, outDirect, n);
        for (int c = 0; c < channels; ++c)
            ASSERT_EQ (std::memcmp (outCopied.getReadPointer (c), outDirect.getReadPointer (c), sizeof (double) * (size_t) n), 0)
                << "block of " << n << ", channel " << c;
    }
}
