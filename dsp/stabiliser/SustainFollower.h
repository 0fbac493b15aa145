#pragma once

namespace k4748dsp
{

// Second-order (mass, spring, damper) follower stepped once per millisecond:
// turns the sustained gain-reduction target into a smooth gain reduction.
// A jump of more than 3 dB is crossed by a linear glide instead.
class SustainFollower
{
public:
    static constexpr int glideSteps = 50;
    static constexpr float glideThresholdDb = 3.0f;
    static constexpr float targetGain = 75.0f;

    void prepare (double sampleRate, double stepRate) noexcept;

    /** composure 0..1 sets the spring, the damping and the target weight. */
    void setComposure (float composure) noexcept;

    /** One step; fast is the limiter's largest gain reduction since the last
        step, target the sustained target (both dB). Returns the new position. */
    float step (float fast, float target) noexcept;

    void reset() noexcept;

    /** The moving state, which a linked instance hands to another that joins it. */
    struct Motion
    {
        float position = 0.0f;
        float velocity = 0.0f;
        bool gliding = false;
        float glideStart = 0.0f;
        float glideEnd = 0.0f;
        int glideCount = 0;
    };

    Motion getMotion() const noexcept { return { position, velocity, gliding, glideStart, glideEnd, glideCount }; }
    void setMotion (const Motion& m) noexcept;

    float positionDb() const noexcept { return position; }
    float velocityDbPerSecond() const noexcept { return velocity; }
    bool isGliding() const noexcept { return gliding; }
    int stepLengthSamples() const noexcept { return stepLength; }
    float stepSeconds() const noexcept { return stepDuration; }
    float springK() const noexcept { return springConstant; }
    float damperC() const noexcept { return damper; }
    float targetWeightValue() const noexcept { return targetWeight; }

private:
    float position = 0.0f;
    float velocity = 0.0f;
    float stepDuration = 0.001f;
    int stepLength = 48;
    float mass = 1.0f;
    float springConstant = 0.0f;
    float damper = 0.0f;
    float fixedTargetGain = targetGain;
    float targetWeight = 1.0f;
    bool gliding = false;
    float glideStart = 0.0f;
    float glideEnd = 0.0f;
    int glideCount = 0;
};

} // namespace k4748dsp
