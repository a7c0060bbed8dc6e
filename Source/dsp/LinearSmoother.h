#pragma once

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace tavone::dsp
{
// The framework's linear smoother (its SmoothedValue with linear steps), written out
// with one addition: the values for a run of samples in one loop (`fill`), where the framework asks for a test
// and a branch at every sample. Its arithmetic and its rules (a new target closer than the framework's
// approximatelyEqual is no new target; a ramp of no steps jumps) are the framework's, and so is every value, bit
// for bit.
class LinearSmoother
{
public:
    void reset (double sampleRate, double rampLengthInSeconds) noexcept
    {
        reset (static_cast<int> (std::floor (rampLengthInSeconds * sampleRate)));
    }

    // A ramp of `numSteps` samples from now on; the value jumps to the target.
    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float newValue) noexcept
    {
        target = current = newValue;
        countdown = 0;
    }

    void setTargetValue (float newValue) noexcept
    {
        if (approximatelyEqual (newValue, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (newValue);
            return;
        }

        target = newValue;
        countdown = stepsToTarget;
        step = (target - current) / static_cast<float> (countdown);
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }

    float getNextValue() noexcept
    {
        if (! isSmoothing())
            return target;

        if (--countdown > 0)
            current += step;
        else
            current = target;

        return current;
    }

    // The next `numSamples` values, as that many calls of getNextValue give them: the steps still on the way, then
    // the target for the rest.
    void fill (float* values, int numSamples) noexcept
    {
        int i = 0;
        if (isSmoothing())
        {
            const int onTheWay = std::min (countdown - 1, numSamples);
            float value = current;
            for (; i < onTheWay; ++i)
            {
                value += step;
                values[i] = value;
            }
            current = value;
            countdown -= onTheWay;

            if (i < numSamples)
                setCurrentAndTargetValue (target);
        }
        std::fill (values + i, values + numSamples, target);
    }

private:
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;
};
} // namespace tavone::dsp
