#pragma once

#include "ChannelSpan.h"
#include "DspMath.h"
#include "LinearSmoother.h"

namespace tavone::dsp
{
// A gain that ramps linearly to each new value over a fixed time: the framework's gain stage (its Gain processor)
// written out, every sample its sample bit for bit. A ramp's gains are the linear smoother's, one per sample and the
// same for every channel; a gain that stands still multiplies every sample by its target, as the framework's
// ramp-less smoother gives it.
class RampedGain
{
public:
    // The ramp's length in samples is set here; the gain jumps to its last target (0 before the first one, so a new
    // instance fades in).
    void prepare (double sampleRate, double rampSeconds) noexcept { smoother.reset (sampleRate, rampSeconds); }

    // Jumps to the target.
    void reset() noexcept { smoother.setCurrentAndTargetValue (smoother.getTargetValue()); }

    void setGainLinear (float gain) noexcept { smoother.setTargetValue (gain); }

    // The gain `toGain (knob)` for a knob's position, converted again only when the knob moved (the same gain
    // either way): a chunk sets it every time, and a host that cuts its blocks finely would otherwise pay a library
    // power at every call. `toGain` is the same conversion at every call.
    template <typename ToGain>
    void setGainForKnob (float knob, ToGain&& toGain) noexcept
    {
        if (! hasKnob || ! sameBits (knob, lastKnob))
        {
            lastKnob = knob;
            lastKnobGain = toGain (knob);
            hasKnob = true;
        }
        setGainLinear (lastKnobGain);
    }

    bool isSmoothing() const noexcept { return smoother.isSmoothing(); }

    void process (const ChannelSpan& block) noexcept
    {
        if (! smoother.isSmoothing())
        {
            const float gain = smoother.getTargetValue();
            block.forEachChannel ([&] (float* samples)
            {
                for (size_t i = 0; i < block.numSamples; ++i)
                    samples[i] *= gain;
            });
            return;
        }

        for (size_t i = 0; i < block.numSamples; ++i)
        {
            const float gain = smoother.getNextValue();
            for (size_t c = 0; c < block.numChannels; ++c)
                block.channels[c][i] *= gain;
        }
    }

private:
    LinearSmoother smoother;
    bool hasKnob = false;
    float lastKnob = 0.0f, lastKnobGain = 0.0f;
};
} // namespace tavone::dsp
