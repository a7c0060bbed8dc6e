#pragma once

#include "DspMath.h"
#include "PairLanes.h"

#include <array>

namespace tavone::dsp
{
// One channel of a direct-form-I biquad with the audio-EQ-cookbook low shelf. A default biquad passes its
// input through; designs are cached by exact comparison and never touch the delay states.
struct RbjBiquad
{
    enum Mode : int { lowShelf = 0 };

    // The cosine and sine of a design frequency's angle, which depend on the frequency alone: a gain that moves
    // every sample (a knob ramping) reuses them.
    struct Angle
    {
        float cosine = 1.0f;
        float sine = 0.0f;
    };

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
    Angle angle;          // of the designed frequency

    void prepare (float newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        x1 = x2 = y1 = y2 = 0.0f;
        designed = {};
    }

    static Angle angleOf (float frequency, float rate) noexcept
    {
        const float w0 = 2.0f * pi * designFrequency (frequency, rate) / rate;
        return { designCos (w0), designSin (w0) };
    }

    // The cookbook low shelf for the amplitude A = 10^(gain / 40), the cosine and sine of its angle and the shelf
    // slope S, handed to `use (b0, b1, b2, a1, a2)` normalised by a0.
    template <typename Use>
    static void designLowShelf (float A, float cosW0, float sinW0, float slope, Use&& use) noexcept
    {
        const float c = cosW0;
        const float s = sinW0;
        const float alpha = s / 2.0f * std::sqrt ((A + 1.0f / A) * (1.0f / slope - 1.0f) + 2.0f);
        const float twoSqrtAAlpha = 2.0f * std::sqrt (A) * alpha;

        const float a0 = (A + 1.0f) + (A - 1.0f) * c + twoSqrtAAlpha;
        use (A * ((A + 1.0f) - (A - 1.0f) * c + twoSqrtAAlpha) / a0,
             2.0f * A * ((A - 1.0f) - (A + 1.0f) * c) / a0,
             A * ((A + 1.0f) - (A - 1.0f) * c - twoSqrtAAlpha) / a0,
             -2.0f * ((A - 1.0f) + (A + 1.0f) * c) / a0,
             ((A + 1.0f) + (A - 1.0f) * c - twoSqrtAAlpha) / a0);
    }

    // One low shelf for each of `numSamples` amplitudes (say one for every sample of a chunk while the gain
    // ramps), into five coefficient tracks, none of which may overlap another. The loop vectorises: kept out of
    // line, where the compiler relies on that promise, rather than checking six tracks against each other.
    [[gnu::noinline]] static void designLowShelves (const float* __restrict amplitudes, float cosW0, float sinW0, float slope, int numSamples,
                                  float* __restrict b0s, float* __restrict b1s, float* __restrict b2s,
                                  float* __restrict a1s, float* __restrict a2s) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            designLowShelf (amplitudes[i], cosW0, sinW0, slope, [=] (float nb0, float nb1, float nb2, float na1, float na2)
            {
                b0s[i] = nb0;
                b1s[i] = nb1;
                b2s[i] = nb2;
                a1s[i] = na1;
                a2s[i] = na2;
            });
    }

    // `slope` is the cookbook shelf slope S. Returns true when the design changed.
    bool setParameters (int mode, float frequency, float gainDb, float slope) noexcept
    {
        const bool frequencyChanged = ! sameValue (designed.frequency, frequency);
        if (designed.mode == mode && ! frequencyChanged && sameValue (designed.gainDb, gainDb) && sameValue (designed.q, slope))
            return false;

        const Angle designedAngle = frequencyChanged ? angleOf (frequency, sampleRate) : angle;
        designLowShelf (std::pow (10.0f, gainDb / 40.0f), designedAngle.cosine, designedAngle.sine, slope,
                        [this] (float nb0, float nb1, float nb2, float na1, float na2) { setCoefficients (nb0, nb1, nb2, na1, na2); });
        designed = { mode, frequency, slope, gainDb };
        angle = designedAngle;
        return true;
    }

    // A design worked out by the caller (say for every sample of a chunk ahead of the loop that runs the filter);
    // the next setParameters designs again whatever it is given.
    void setCoefficients (float newB0, float newB1, float newB2, float newA1, float newA2) noexcept
    {
        b0 = newB0;
        b1 = newB1;
        b2 = newB2;
        a1 = newA1;
        a2 = newA2;
        designed = {};
    }

    TAVONE_PER_SAMPLE float processSample (float x) noexcept { return step (x, x1, x2, y1, y2); }

    // Both filters of a pair on this filter's design, at once.
    TAVONE_PER_SAMPLE Lanes processLanes (Lanes x, PairLanes<RbjBiquad>& pair) const noexcept
    {
        return step (x, pair[0], pair[1], pair[2], pair[3]);
    }

    // Every state, for callers that follow the filter's history (it comes to rest in silence).
    std::array<float, 4> states() const noexcept { return { x1, x2, y1, y2 }; }

    void setStates (const std::array<float, 4>& states) noexcept
    {
        x1 = states[0];
        x2 = states[1];
        y1 = states[2];
        y2 = states[3];
    }

private:
    // One sample of one channel (Sample = float) or of a pair (Lanes), its inputs and outputs one and two samples
    // back in `in1`, `in2`, `out1` and `out2`: the same operations either way.
    template <typename Sample>
    TAVONE_PER_SAMPLE Sample step (Sample x, Sample& in1, Sample& in2, Sample& out1, Sample& out2) const noexcept
    {
        const Sample y = b0 * x + b1 * in1 + b2 * in2 - a1 * out1 - a2 * out2;
        in2 = in1;
        in1 = x;
        out2 = out1;
        out1 = y;
        return y;
    }
};
} // namespace tavone::dsp
