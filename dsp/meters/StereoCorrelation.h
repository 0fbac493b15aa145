#pragma once

#include <array>

namespace k4748dsp
{

// Correlation of two channels over the last second. The window is kept as ten 100 ms segments
// of sums, so nothing is ever subtracted from a running sum: a burst of huge samples leaves no
// residue once it has left the window.
class StereoCorrelation
{
public:
    static constexpr int segmentsPerWindow = 10;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Adds n sample pairs; b may be the same pointer as a (mono). Returns the new correlation. */
    float process (const double* a, const double* b, int n) noexcept;

    float getCorrelation() const noexcept { return correlation; }

private:
    struct Sums
    {
        double a = 0.0, b = 0.0, aa = 0.0, bb = 0.0, ab = 0.0, n = 0.0;

        void add (const Sums& other) noexcept
        {
            a += other.a;
            b += other.b;
            aa += other.aa;
            bb += other.bb;
            ab += other.ab;
            n += other.n;
        }
    };

    float evaluate() const noexcept;

    std::array<Sums, segmentsPerWindow> segments {};
    Sums current;
    int segmentLength = 4800;
    int writeIndex = 0;
    float correlation = 1.0f;
};

} // namespace k4748dsp
