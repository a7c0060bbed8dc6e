#pragma once

#include "DspMath.h"
#include "PairLanes.h"

#include <array>

namespace tavone::dsp
{

// One channel of a first-order low- or high-pass in transposed direct form II: the framework's own design and
// arithmetic (its IIR filter with its first-order coefficients), so its samples are the framework's bit
// for bit, with the state in the open so that the chain can tell when it has come to rest. Designing allocates
// nothing.
struct FirstOrderFilter
{
    enum Mode : int { lowPass = 0, highPass = 1 };

    float b0 = 1.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;
    float state = 0.0f;

    // The bilinear design in single precision, the warped frequency n = tan (pi f / fs): low-pass (n, n) over
    // (n + 1, n - 1), high-pass (1, -1) over the same, normalised by a0 as the framework's coefficient object does
    // (each value times 1 / a0).
    void setDesign (int mode, double sampleRate, float frequency) noexcept
    {
        const float n = designTan (pi * frequency / static_cast<float> (sampleRate));
        const float a0Inverse = 1.0f / (n + 1.0f);
        b0 = (mode == lowPass ? n : 1.0f) * a0Inverse;
        b1 = (mode == lowPass ? n : -1.0f) * a0Inverse;
        a1 = (n - 1.0f) * a0Inverse;
    }

    void reset() noexcept { state = 0.0f; }

    TAVONE_PER_SAMPLE float processSample (float x) noexcept { return step (x, state); }

    // Both filters of a pair on this filter's design, at once.
    TAVONE_PER_SAMPLE Lanes processLanes (Lanes x, PairLanes<FirstOrderFilter>& pair) const noexcept { return step (x, pair[0]); }

    // The state, for callers that follow the filter's history (it comes to rest in silence).
    std::array<float, 1> states() const noexcept { return { state }; }
    void setStates (const std::array<float, 1>& states) noexcept { state = states[0]; }

    // One sample of one channel (Sample = float) or of a pair (Lanes), with `filterState` the state: the same
    // operations either way.
    template <typename Sample>
    TAVONE_PER_SAMPLE Sample step (Sample x, Sample& filterState) const noexcept
    {
        const Sample output = (b0 * x) + filterState;
        filterState = (b1 * x) - (a1 * output);
        return output;
    }
};

} // namespace tavone::dsp
