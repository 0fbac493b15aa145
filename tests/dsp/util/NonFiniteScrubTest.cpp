/*
 * Runs each test for float and for double, passing small buffers through scrubNonFinite and
 * checking the returned flag, the samples left behind and, for silence, JUCE's cleared state. Bad
 * samples sit in one channel beside ordinary ones in another, so a scrub that wiped a whole buffer
 * or channel would show.
 */
#include "dsp/util/NonFiniteScrub.h"

#include <gtest/gtest.h>

#include <limits>

template <typename T>
class NonFiniteScrubTest : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (NonFiniteScrubTest, SampleTypes);

TYPED_TEST (NonFiniteScrubTest, ReplacesNonFiniteAndBoundsHugeSamples)
{
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity();
    const T nan = std::numeric_limits<T>::quiet_NaN();

    struct Case
    {
        T in, out;
    };
    // NaN and both infinities become 0. Finite values are held to plus or minus 1e6 with their
    // sign kept, so -3e30 gives -1e6, while -1e6 itself and the smallest denormal pass unchanged.
    const Case cases[] = {
        { nan, 0 }, { inf, 0 }, { -inf, 0 }, { (T) 1.0e7, (T) 1.0e6 }, { (T) -3.0e30, (T) -1.0e6 },
        { (T) 0.5, (T) 0.5 }, { (T) -1.0e6, (T) -1.0e6 }, { std::numeric_limits<T>::denorm_min(), std::numeric_limits<T>::denorm_min() },
    };

    juce::AudioBuffer<T> buffer (2, (int) std::size (cases));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, cases[i].in);
        buffer.setSample (1, i, (T) 0.25);
    }

    EXPECT_TRUE (k4748dsp::scrubNonFinite (buffer));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), cases[i].out) << i;
        EXPECT_EQ (buffer.getSample (1, i), (T) 0.25) << i;
    }
}

TYPED_TEST (NonFiniteScrubTest, CleanBuffersStayUntouchedAndClear)
{
    using T = TypeParam;
    juce::AudioBuffer<T> buffer (3, 64);
    buffer.clear();
    EXPECT_FALSE (k4748dsp::scrubNonFinite (buffer));
    // JUCE drops this flag once a write pointer is taken, so it also shows that silence was not
    // opened for writing.
    EXPECT_TRUE (buffer.hasBeenCleared());

    buffer.setSample (2, 10, (T) -0.9);
    EXPECT_FALSE (k4748dsp::scrubNonFinite (buffer));
    EXPECT_EQ (buffer.getSample (2, 10), (T) -0.9);
}
