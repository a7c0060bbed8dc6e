#pragma once

#include "DspMath.h"

#include <array>

namespace tavone::dsp
{
// One channel of a direct-form-I biquad with the audio-EQ-cookbook low shelf. A default biquad passes its
// input through; designs are cached by exact comparison and never touch the delay states.
struct RbjBiquad
{
    enum Mode : int { lowShelf = 0 };

    float sampleRate = 44100.0f;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
    DesignKey designed;   // its q is the shelf slope

    void prepare (float newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        x1 = x2 = y1 = y2 = 0.0f;
        designed = {};
    }

    // `slope` is the cookbook shelf slope S.
    void setParameters (int mode, float frequency, float gainDb, float slope) noexcept
    {
        if (designed.mode == mode && sameValue (designed.frequency, frequency) && sameValue (designed.gainDb, gainDb)
            && sameValue (designed.q, slope))
            return;

        designed = { mode, frequency, slope, gainDb };

        const float A = std::pow (10.0f, gainDb / 40.0f);
        const float w0 = 2.0f * pi * designFrequency (frequency, sampleRate) / sampleRate;
        const float c = std::cos (w0);
        const float s = std::sin (w0);
        const float alpha = s / 2.0f * std::sqrt ((A + 1.0f / A) * (1.0f / slope - 1.0f) + 2.0f);
        const float twoSqrtAAlpha = 2.0f * std::sqrt (A) * alpha;

        const float a0 = (A + 1.0f) + (A - 1.0f) * c + twoSqrtAAlpha;
        b0 = A * ((A + 1.0f) - (A - 1.0f) * c + twoSqrtAAlpha) / a0;
        b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c) / a0;
        b2 = A * ((A + 1.0f) - (A - 1.0f) * c - twoSqrtAAlpha) / a0;
        a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * c) / a0;
        a2 = ((A + 1.0f) + (A - 1.0f) * c - twoSqrtAAlpha) / a0;
    }

    float processSample (float x) noexcept
    {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Every state, for callers that follow the filter's history (it comes to rest in silence).
    std::array<float, 4> states() const noexcept { return { x1, x2, y1, y2 }; }
};
} // namespace tavone::dsp
