#pragma once

namespace k4748dsp
{

// The loudness pre-filter of ITU-R BS.1770 for one channel: a high shelf
// followed by a high-pass, both in transposed direct form II.
class KWeightingFilter
{
public:
    struct Stage
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; // a0 normalised to 1
        double s1 = 0.0, s2 = 0.0;

        double process (double x) noexcept
        {
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    struct Coefficients
    {
        Stage shelf;
        Stage highPass;
    };

    /** The standard's published coefficients at 48 kHz; every other rate comes from the prototype. */
    static Coefficients designCoefficients (double sampleRate) noexcept;

    /** The analogue prototype of the standard's filter, bilinear-transformed for any rate. */
    static Coefficients designFromPrototype (double sampleRate) noexcept;

    /** Designs both stages for the rate and zeroes the state. */
    void design (double sampleRate) noexcept;

    double process (double x) noexcept { return highPass.process (shelf.process (x)); }

    void reset() noexcept;

    const Stage& shelfStage() const noexcept { return shelf; }
    const Stage& highPassStage() const noexcept { return highPass; }

private:
    Stage shelf;
    Stage highPass;
};

} // namespace k4748dsp
