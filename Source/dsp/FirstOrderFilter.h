#pragma once

#include "DspMath.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace tavone::dsp
{

// One channel of a first-order low- or high-pass in transposed direct form II: the framework's own design and
// arithmetic (`juce::dsp::IIR::Filter` with its first-order coefficients), so its samples are the framework's bit
// for bit, with the state in the open so that the chain can tell when it has come to rest. Designing allocates
// nothing.
struct FirstOrderFilter
{
    enum Mode : int { lowPass = 0, highPass = 1 };

    float b0 = 1.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;
    float state = 0.0f;

    void setDesign (int mode, double sampleRate, float frequency) noexcept
    {
        using Designs = juce::dsp::IIR::ArrayCoefficients<float>;
        const auto raw = mode == lowPass ? Designs::makeFirstOrderLowPass (sampleRate, frequency)
                                         : Designs::makeFirstOrderHighPass (sampleRate, frequency);

        // Normalised by a0 as the framework's coefficient object does: each value times 1 / a0.
        const float a0Inverse = 1.0f / raw[2];
        b0 = raw[0] * a0Inverse;
        b1 = raw[1] * a0Inverse;
        a1 = raw[3] * a0Inverse;
    }

    void reset() noexcept { state = 0.0f; }

    TAVONE_PER_SAMPLE float processSample (float x) noexcept
    {
        const float output = (b0 * x) + state;
        state = (b1 * x) - (a1 * output);
        return output;
    }

    // The state, for callers that follow the filter's history (it comes to rest in silence).
    std::array<float, 1> states() const noexcept { return { state }; }
};

} // namespace tavone::dsp
