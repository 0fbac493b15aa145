#pragma once

#include <functional>

namespace k4748dsp
{

/** An engine In switch: a value that ramps between 0 and 1 at a fixed rate. */
class SwitchRamp
{
public:
    static constexpr double rampSeconds = 0.02;

    void prepare (double sampleRate, bool on) noexcept
    {
        const double samples = sampleRate * rampSeconds;
        step = (float) (1.0 / (samples > 1.0 ? samples : 1.0));
        setState (on);
    }

    /** Settles at on (1) or off (0) with no ramp. */
    void setState (bool on) noexcept
    {
        state = on;
        value = target = on ? 1.0f : 0.0f;
    }

    /** Follows `on` over n samples; calls onEngage when the switch turns on. Returns the new value. */
    float advance (bool on, int n, const std::function<void()>& onEngage)
    {
        if (on != state)
        {
            if (on && onEngage)
                onEngage();
            target = on ? 1.0f : 0.0f;
            state = on;
        }
        const float maxMove = (float) (n > 0 ? n : 0) * step;
        if (value < target)
            value = value + maxMove >= target ? target : value + maxMove;
        else if (value > target)
            value = value - maxMove <= target ? target : value - maxMove;
        return value;
    }

    bool getState() const noexcept { return state; }
    float getValue() const noexcept { return value; }
    float getTarget() const noexcept { return target; }
    float getStep() const noexcept { return step; }

    /** Holds the value where it is (used while an engage waits for a delay to refill). */
    void setValue (float v) noexcept { value = v; }

private:
    bool state = false;
    float value = 0.0f;
    float target = 0.0f;
    float step = 1.0f;
};

} // namespace k4748dsp
